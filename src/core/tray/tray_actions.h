// The operations of other parts of the shell that tray items call. The
// application implements this over the placement and guard code; tests
// record the calls.
#pragma once

#include <string>

#include "core/prefs/display_prefs.h"

namespace orvex {

class TrayActions {
 public:
  virtual ~TrayActions() = default;

  // Shows the kiosk although the placement keeps it hidden, places it,
  // un-minimises and focuses it.
  virtual void show_by_hand() = 0;
  // Saves the placement mode; for phone mode `now` says whether the kiosk
  // hides at once.
  virtual void set_placement_mode(PlacementMode mode, bool now) = 0;
  // Saves whether the kiosk fills an ordinary screen and places it again;
  // does nothing while the kiosk's target is an Edge or hidden.
  virtual void set_full_screen(bool value) = 0;
  // Saves the screen with that id (or raw name) as the kiosk's screen.
  virtual void choose_screen(const std::string& key) = 0;
  // Turns a guard on or off: live at once, saved, and for the focus guard the
  // kiosk's non-activating style follows.
  virtual void set_cursor_guard(bool on) = 0;
  virtual void set_focus_guard(bool on) = 0;
};

}  // namespace orvex
