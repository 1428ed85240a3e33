#include "core/guards/focus_guard.h"

namespace orvex {
namespace {

constexpr std::string_view kKioskLabel = "main";

void set_style_bit(Desktop& desktop, NativeHandle window, bool on) {
  const auto style = desktop.ex_style(window);
  if (!style) return;
  const std::uint32_t wanted = on ? (*style | kExStyleNoActivate) : (*style & ~kExStyleNoActivate);
  if (wanted != *style) desktop.set_ex_style(window, wanted);
}

}  // namespace

FocusGuard::FocusGuard(ShellState& state, Desktop& desktop, WindowShell& shell, PrefsStore& prefs,
                       LogSink& log)
    : state_(state), desktop_(desktop), shell_(shell), prefs_(prefs), log_(log) {}

bool FocusGuard::guarding() const {
  return state_.focus_guard_on.load() && state_.game_in_front.load() && !state_.typing.load();
}

void FocusGuard::set_non_activating(bool on) {
  const NativeHandle kiosk = state_.kiosk_handle.load();
  if (kiosk == 0) return;
  set_style_bit(desktop_, kiosk, on);
  // The browser keeps its own windows below the kiosk; each must carry the
  // style too or a tap on it activates the kiosk anyway.
  for (const NativeHandle child : desktop_.child_windows(kiosk)) set_style_bit(desktop_, child, on);
}

void FocusGuard::game_state(bool in_front) {
  const bool previous = state_.game_in_front.exchange(in_front);
  if (in_front != previous) {
    if (in_front) {
      log_.log_line(tag::kFocus,
                    state_.focus_guard_on.load() ? kGameDetectedGuarding : kGameDetectedSwitchOff);
    } else {
      log_.log_line(tag::kFocus, kGameClosed);
      state_.typing.store(false);
    }
  } else if (!in_front) {
    // A repeated "guard-off" still ends typing that outlived its game.
    state_.typing.store(false);
  }
  if (state_.focus_guard_on.load() && state_.game_in_front.load()) {
    set_non_activating(!state_.typing.load());
  } else {
    set_non_activating(false);
  }
}

void FocusGuard::start_typing() {
  if (!state_.focus_guard_on.load() || !state_.game_in_front.load()) return;
  state_.typing.store(true);
  set_non_activating(false);
  if (auto kiosk = shell_.find_window(std::string(kKioskLabel))) kiosk->set_focus();
}

void FocusGuard::end_typing() {
  // Cleared by exchange first, so that of two ends only one resumes the guard.
  if (!state_.typing.exchange(false)) return;
  if (!guarding()) return;
  set_non_activating(true);
  const NativeHandle last = state_.last_foreground_window.load();
  if (last != 0 && desktop_.is_window(last)) desktop_.set_foreground_window(last);
}

void FocusGuard::hand_back_focus() {
  if (!guarding()) return;
  const NativeHandle last = state_.last_foreground_window.load();
  if (last != 0 && desktop_.is_window(last)) desktop_.set_foreground_window(last);
}

GuardPass FocusGuard::pass() {
  const NativeHandle kiosk = state_.kiosk_handle.load();
  if (!desktop_.is_window(kiosk)) return GuardPass::kKioskGone;
  // Off, nothing reads what a pass records: the pass after the switch is
  // turned on records the window in front then.
  if (!state_.focus_guard_on.load()) return GuardPass::kIdle;
  if (!desktop_.is_window_visible(kiosk)) return GuardPass::kIdle;
  const NativeHandle foreground = desktop_.foreground_window();
  if (foreground != 0 && foreground != kiosk) state_.last_foreground_window.store(foreground);
  ++pass_counter_;
  // At once when the foreground changes, and every 8 passes (2 s) otherwise:
  // the browser can create new child windows at any time.
  if (guarding() && (pass_counter_ % 8 == 0 || foreground != previous_foreground_)) set_non_activating(true);
  previous_foreground_ = foreground;
  return GuardPass::kDone;
}

void FocusGuard::run(Clock& clock) {
  run_guard_passes(clock, state_.guards_bell, [this] { return pass(); });
}

void FocusGuard::switch_from_tray(bool on) {
  state_.focus_guard_on.store(on);
  state_.guards_bell.ring();
  prefs_.update_prefs([on](DisplayPrefs& prefs) { prefs.focus_guard = on; });
  set_non_activating(guarding());
}

}  // namespace orvex
