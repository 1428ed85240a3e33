#include "core/guards/cursor_guard.h"

namespace orvex {

CursorGuard::CursorGuard(ShellState& state, Desktop& desktop, PrefsStore& prefs)
    : state_(state), desktop_(desktop), prefs_(prefs) {}

GuardPass CursorGuard::pass() {
  const NativeHandle kiosk = state_.kiosk_handle.load();
  if (!desktop_.is_window(kiosk)) return GuardPass::kKioskGone;
  if (!state_.cursor_guard_on.load()) return GuardPass::kIdle;
  if (!desktop_.is_window_visible(kiosk)) return GuardPass::kIdle;
  const auto pointer = desktop_.cursor_position();
  const auto rect = desktop_.window_rect(kiosk);
  if (!pointer || !rect || rect_contains(*rect, *pointer)) return GuardPass::kDone;
  std::lock_guard lock(last_outside_lock_);
  last_outside_ = *pointer;
  return GuardPass::kDone;
}

void CursorGuard::run(Clock& clock) {
  run_guard_passes(clock, state_.guards_bell, [this] { return pass(); });
}

void CursorGuard::restore_pointer() {
  if (!state_.cursor_guard_on.load()) return;
  const auto target = last_outside_position();
  if (!target) return;
  const NativeHandle kiosk = state_.kiosk_handle.load();
  const auto pointer = desktop_.cursor_position();
  const auto rect = desktop_.window_rect(kiosk);
  if (!pointer || !rect || !rect_contains(*rect, *pointer)) return;
  desktop_.set_cursor_position(*target);
}

void CursorGuard::switch_from_tray(bool on) {
  state_.cursor_guard_on.store(on);
  state_.guards_bell.ring();
  prefs_.update_prefs([on](DisplayPrefs& prefs) { prefs.cursor_guard = on; });
}

std::optional<PhysicalPosition> CursorGuard::last_outside_position() const {
  std::lock_guard lock(last_outside_lock_);
  return last_outside_;
}

}  // namespace orvex
