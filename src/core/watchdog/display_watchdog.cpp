#include "core/watchdog/display_watchdog.h"

#include <algorithm>
#include <limits>

#include "core/screens/edge.h"
#include "core/screens/layout_signature.h"
#include "core/watchdog/watchdog_texts.h"

namespace orvex {
namespace {

std::uint32_t next_attempt(std::uint32_t attempts) {
  return attempts == std::numeric_limits<std::uint32_t>::max() ? attempts : attempts + 1;
}

}  // namespace

DisplayWatchdog::DisplayWatchdog(const KioskPlacement& placement, Desktop& desktop, FileTime start)
    : pass_screens_(placement.ports().screens),
      placement_(placement.reading(pass_screens_)),
      desktop_(desktop),
      previous_time_(start) {}

DisplayWatchdog::~DisplayWatchdog() {
  if (changes_ != nullptr) changes_->watch(nullptr);
}

bool DisplayWatchdog::listen(DisplayChanges& changes) {
  if (!changes.watch([this] { change_bell_.ring(); })) return false;
  changes_ = &changes;
  return true;
}

bool DisplayWatchdog::pass(FileTime now) {
  pass_screens_.renew();
  const PlacementPorts& ports = placement_.ports();
  ShellState& state = ports.state;

  // A clock set backwards is no wake-up. The previous time moves on at once:
  // passes end early below, and each early end must not read as a sleep.
  if (now >= previous_time_ && now - previous_time_ > kWakeGap) {
    ports.log.log_line(tag::kDisplay, wake_message(now - previous_time_));
    fast_until_ = now + kFastPeriod;
    attempts_ = 0;
  } else if (now < previous_time_ && fast_until_) {
    // The fast period moves back with the clock and keeps only what was left
    // of it: left where it was, it would last as long as the jump, with a
    // logged attempt every pass all that time.
    *fast_until_ -= previous_time_ - now;
  }
  previous_time_ = now;
  if (fast_until_ && now < *fast_until_) attempts_ = 0;

  PassFacts facts;
  facts.now = now;
  facts.minute_passed =
      last_attempt_ && now >= *last_attempt_ && now - *last_attempt_ >= kSlowAttemptInterval;

  const auto window = placement_.kiosk();
  if (!window) return false;

  const DisplayChoice choice = ports.live.get();
  if (choice.placement == PlacementMode::kPhone) return true;
  facts.fullscreen = choice.fullscreen;

  if (state.hide_on_rdp_on.load() && desktop_.is_remote_session()) {
    if (!state.hidden_for_remote.exchange(true)) window->hide();
    return true;
  }
  if (state.hidden_for_remote.exchange(false)) {
    // A collapsed kiosk comes back as the bubble it was: placing it would
    // fill the screen behind the bubble's small round shape.
    if (state.collapsed_to_bubble.load()) {
      placement_.show_if_allowed(*window);
    } else {
      placement_.place_kiosk();
    }
  }

  if (state.collapsed_to_bubble.load()) return true;

  const NativeHandle handle = kiosk_handle(*window);
  drop_topmost(*window, handle);

  const auto screens = ports.screens.list();
  facts.layout_changed = layout_changed(screens);

  if (choice.placement == PlacementMode::kScreen) {
    screen_mode(*window, handle, choice, facts);
  } else {
    auto_mode(*window, handle, screens, facts);
  }
  return true;
}

NativeHandle DisplayWatchdog::kiosk_handle(Window& window) const {
  const NativeHandle published = placement_.ports().state.kiosk_handle.load();
  if (published != 0) return published;
  return window.native_handle().value_or(0);
}

void DisplayWatchdog::drop_topmost(Window& window, NativeHandle handle) {
  if (handle == 0) return;
  const auto style = desktop_.ex_style(handle);
  if (!style || (*style & kExStyleTopmost) == 0) return;
  desktop_.set_window_pos(handle, InsertAfter::kNoTopmost, 0, 0, 0, 0,
                          kSwpNoActivate | kSwpNoMove | kSwpNoSize);
  window.set_always_on_top(false);
}

bool DisplayWatchdog::layout_changed(const std::optional<ScreenList>& screens) {
  // An unreadable layout is "unknown": the last known one stays.
  const std::string signature = layout_signature(screens, placement_.ports().screens.primary());
  if (signature.empty()) return false;
  const bool changed = !previous_signature_.empty() && signature != previous_signature_;
  previous_signature_ = signature;
  if (changed) placement_.send_display_notice();
  return changed;
}

void DisplayWatchdog::screen_mode(Window& window, NativeHandle handle, const DisplayChoice& choice,
                                  const PassFacts& facts) {
  ShellState& state = placement_.ports().state;
  const auto target = placement_.resolve_saved_screen(choice);
  if (!target) {
    // Only the caller that sets the flag hides, so a user action at the same
    // moment cannot hide the kiosk a second time.
    if (!state.waiting_for_screen.exchange(true) && !state.shown_by_hand.load()) {
      window.hide();
      placement_.send_display_notice();
    }
    return;
  }
  if (state.waiting_for_screen.exchange(false)) {
    placement_.ports().log.log_line(tag::kDisplay, kScreenConnectedAgain);
    placement_.place_kiosk();
    placement_.send_display_notice();
    attempts_ = 0;
    return;
  }
  if (left_hidden(window)) return;
  if (is_edge_shaped(*target) || choice.fullscreen) {
    keep_filling(window, handle, *target, RepairKind::kByScreen, facts);
    return;
  }
  // A windowed kiosk may be wherever the user dragged it, until the layout changes.
  attempts_ = 0;
  if (facts.layout_changed && !state.game_in_front.load()) {
    repair(window, handle, *target, RepairKind::kByScreen, facts);
  }
}

void DisplayWatchdog::auto_mode(Window& window, NativeHandle handle, const std::optional<ScreenList>& screens,
                                const PassFacts& facts) {
  ShellState& state = placement_.ports().state;
  if (state.waiting_for_screen.load()) {
    placement_.place_kiosk();
    if (!state.waiting_for_screen.load()) {
      placement_.ports().log.log_line(tag::kDisplay, kScreensReadableAgain);
      placement_.send_display_notice();
      attempts_ = 0;
    }
    return;
  }
  if (left_hidden(window)) return;
  const ScreenList list = screens.value_or(ScreenList{});
  const auto edge = find_edge(list, [this] { return placement_.ports().screens.adapters(); });
  if (!edge) return;
  keep_filling(window, handle, list[*edge], RepairKind::kEdgeFill, facts);
}

bool DisplayWatchdog::left_hidden(Window& window) {
  // Hidden with no screen to wait for: the user hid it (the tray's Hide).
  // That lasts until the user shows it; a repair would show it again.
  if (window.is_visible() != false) return false;
  attempts_ = 0;
  return true;
}

void DisplayWatchdog::keep_filling(Window& window, NativeHandle handle, const ScreenInfo& target,
                                   RepairKind kind, const PassFacts& facts) {
  const bool game_in_front = placement_.ports().state.game_in_front.load();
  const auto present = window.current_screen();
  if (present && present->x == target.x && present->y == target.y) {
    attempts_ = 0;
    // A new layout may have left a filled kiosk on its screen at the wrong size.
    if (facts.layout_changed && !game_in_front) repair(window, handle, target, kind, facts);
    return;
  }
  const std::uint32_t earlier = facts.layout_changed ? 0 : attempts_;
  if (game_in_front) {
    // Moving it back without activation keeps the game focused; a game that
    // keeps moving it is left alone after five nudges.
    if (earlier < kQuickAttempts) {
      nudge(handle, target);
      last_attempt_ = facts.now;
      attempts_ = earlier + 1;
    }
    return;
  }
  if (facts.minute_passed || facts.layout_changed || earlier < kQuickAttempts) {
    const std::uint32_t attempt = next_attempt(earlier);
    log_repair(attempt, present, target, facts.now);
    last_attempt_ = facts.now;
    attempts_ = attempt;
    repair(window, handle, target, kind, facts);
  }
}

void DisplayWatchdog::repair(Window& window, NativeHandle handle, const ScreenInfo& target, RepairKind kind,
                             const PassFacts& facts) {
  // Take the focus only back, never away from what the user is working in.
  const bool focus = handle != 0 && desktop_.foreground_window() == handle;
  if (kind == RepairKind::kEdgeFill || is_edge_shaped(target)) {
    placement_.fill_screen(window, target, KioskPlacement::Fill::kEdge, focus);
  } else if (facts.fullscreen) {
    placement_.fill_screen(window, target, KioskPlacement::Fill::kScreen, true);
  } else if (facts.layout_changed) {
    placement_.windowed_placement(window, target);
  }
}

void DisplayWatchdog::nudge(NativeHandle handle, const ScreenInfo& target) {
  if (handle == 0) return;
  desktop_.set_window_pos(handle, InsertAfter::kNone, target.x, target.y,
                          static_cast<std::int32_t>(target.width), static_cast<std::int32_t>(target.height),
                          kSwpNoOwnerZOrder | kSwpNoActivate | kSwpNoZOrder);
}

void DisplayWatchdog::log_repair(std::uint32_t attempt, const std::optional<ScreenInfo>& present,
                                 const ScreenInfo& target, FileTime now) {
  if (attempt > kQuickAttempts) {
    const bool due = !last_slow_log_ || now < *last_slow_log_ || now - *last_slow_log_ >= kSlowLogInterval;
    if (!due) return;
    last_slow_log_ = now;
  }
  placement_.ports().log.log_line(tag::kDisplay, repair_message(attempt, present, target));
}

void DisplayWatchdog::wait_for_next_pass(Clock& clock) {
  if (changes_ == nullptr) {
    clock.sleep_for(kPassInterval);
    return;
  }
  constexpr FileTime kUnitsPerMs = kFileTimeUnitsPerSecond / 1000;
  const FileTime interval = kPassInterval.count() * kUnitsPerMs;
  FileTime now = clock.now();
  // The poll keeps its own beat: passes for display changes come in between.
  // A poll that is due, or a clock set back, starts the beat again from now.
  if (next_poll_ <= now || next_poll_ - now > interval) next_poll_ = now + interval;
  clock.wait_for_ring(change_bell_, changes_taken_,
                      std::chrono::milliseconds((next_poll_ - now + kUnitsPerMs - 1) / kUnitsPerMs));
  if (change_bell_.rings() == changes_taken_) return;
  // Displays arrive in bursts: the rest of the burst is served by this pass,
  // which never comes later than the poll would have.
  now = clock.now();
  const FileTime wait = std::min(kChangeDebounce.count() * kUnitsPerMs, next_poll_ - now);
  if (wait > 0) clock.sleep_for(std::chrono::milliseconds((wait + kUnitsPerMs - 1) / kUnitsPerMs));
  changes_taken_ = change_bell_.rings();
}

void DisplayWatchdog::run(Clock& clock) {
  previous_time_ = clock.now();
  for (;;) {
    wait_for_next_pass(clock);
    if (!pass(clock.now())) return;
  }
}

bool DisplayWatchdog::start(Spawner& spawner, Clock& clock) {
  if (spawner.spawn(std::string(kDisplayWatchdogThreadName), [this, &clock] { run(clock); })) return true;
  placement_.ports().log.log_line(tag::kThread,
                                  "`" + std::string(kDisplayWatchdogThreadName) + "` could not be started");
  return false;
}

}  // namespace orvex
