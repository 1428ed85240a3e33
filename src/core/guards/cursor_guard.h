// Keeps track of where the mouse pointer last was outside the kiosk window and,
// when the page asks, puts it back there: the kiosk is a touch screen and a
// touch moves the system pointer onto it, away from where the user worked.
#pragma once

#include <mutex>
#include <optional>

#include "core/guards/guard_pass.h"
#include "core/ports/clock.h"
#include "core/ports/desktop.h"
#include "core/ports/geometry.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"

namespace orvex {

// Half-open: a point on the right or bottom edge is outside.
inline bool rect_contains(const Rect& rect, PhysicalPosition point) {
  return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

class CursorGuard {
 public:
  // The kiosk handle is read from the state (published before the thread starts).
  CursorGuard(ShellState& state, Desktop& desktop, PrefsStore& prefs);

  // One pass of the guard thread, without its sleep: records the pointer when
  // it is outside the visible kiosk and the switch is on; idle otherwise.
  GuardPass pass();
  // The thread body: a pass every interval; while the switch is off or the
  // kiosk is hidden it waits for the guards' bell instead; until the kiosk is gone.
  void run(Clock& clock);

  // "orvex-cursor": moves the pointer back to the last outside position, but
  // only when the switch is on, a position was recorded and the pointer is
  // inside the kiosk now.
  void restore_pointer();

  // The tray item: the switch changes at once and is saved as "cursor_guard".
  void switch_from_tray(bool on);

  std::optional<PhysicalPosition> last_outside_position() const;

 private:
  ShellState& state_;
  Desktop& desktop_;
  PrefsStore& prefs_;
  mutable std::mutex last_outside_lock_;
  std::optional<PhysicalPosition> last_outside_;
};

}  // namespace orvex
