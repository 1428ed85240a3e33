// Where and in which form the kiosk goes: filling an Edge, on an ordinary
// screen (filled or as a window), or hidden.
#pragma once

#include <optional>

#include "core/screens/screen_info.h"

namespace orvex {

struct PlacementTarget {
  enum class Kind {
    kEdge,    // fill this Edge-shaped screen, borderless, no taskbar button
    kScreen,  // this ordinary screen, filled when `fill`, else as a window
    kHidden,  // `waiting`: until its screen is connected; otherwise phone mode
  };

  Kind kind = Kind::kHidden;
  ScreenInfo screen;     // kEdge and kScreen
  bool fill = false;     // kScreen
  bool waiting = false;  // kHidden

  static PlacementTarget edge(ScreenInfo screen) { return {Kind::kEdge, std::move(screen), true, false}; }
  static PlacementTarget on_screen(ScreenInfo screen, bool fill) {
    return {Kind::kScreen, std::move(screen), fill, false};
  }
  static PlacementTarget hidden(bool waiting) { return {Kind::kHidden, {}, false, waiting}; }

  bool is_hidden() const { return kind == Kind::kHidden; }

  friend bool operator==(const PlacementTarget&, const PlacementTarget&) = default;
};

}  // namespace orvex
