// The kiosk placement operations the bridge's commands call. The placement
// code implements them; the bridge depends only on this interface.
#pragma once

#include <optional>
#include <string>

#include "core/prefs/display_prefs.h"
#include "core/screens/screen_info.h"

namespace orvex {

class PlacementOperations {
 public:
  virtual ~PlacementOperations() = default;

  // The placement of the live display choice (a copy).
  virtual PlacementMode live_placement() = 0;
  // The saved screen among the kiosk's screens, with its logging and
  // re-pointing; nothing when it is not connected.
  virtual std::optional<ScreenInfo> resolve_saved_screen() = 0;
  // The Edge among the kiosk's screens, if one is connected.
  virtual std::optional<ScreenInfo> find_edge() = 0;
  // The primary screen, else the first screen, else nothing.
  virtual std::optional<ScreenInfo> primary_or_first_screen() = 0;

  // Compute the target from the live choice and apply it.
  virtual void place_kiosk() = 0;
  // The windowed placement of the kiosk on that screen.
  virtual void windowed_placement(const ScreenInfo& screen) = 0;

  virtual void set_placement_mode(PlacementMode mode, bool now) = 0;
  virtual void set_full_screen(bool value) = 0;
  virtual void choose_screen(const std::string& key) = 0;
  // Stores the full-screen value first, also when the key matches no screen.
  virtual void choose_screen_with_fullscreen(const std::string& key, bool value) = 0;
};

}  // namespace orvex
