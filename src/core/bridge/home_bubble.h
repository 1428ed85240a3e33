// The home bubble: the kiosk collapsed into a small circle near the top of
// its screen ("orvex-home" go home) and expanded again ("orvex-home:return").
// Both run inline on the UI thread and do nothing without a kiosk window.
#pragma once

#include <cstdint>

#include "core/ports/geometry.h"
#include "core/screens/screen_info.h"

namespace orvex {

class Desktop;
class PlacementOperations;
class WindowShell;
struct ShellState;

// Side of the bubble when no screen can be found (size and position are then
// left as they are).
inline constexpr std::uint32_t kBubbleSide = 84;
// Distance of the bubble from the top edge of its screen.
inline constexpr std::int32_t kBubbleTopMargin = 8;
// The kiosk's minimum size outside the bubble, in logical pixels.
inline constexpr LogicalSize kKioskMinSize{640, 240};

struct BubbleGeometry {
  std::uint32_t side = kBubbleSide;
  PhysicalPosition position;
  friend bool operator==(const BubbleGeometry&, const BubbleGeometry&) = default;
};

// Side min(width, height, 84) but at least 1; centred horizontally and 8
// pixels below the top edge, each coordinate rounded to the nearest integer
// (halves away from zero).
BubbleGeometry bubble_geometry(const ScreenInfo& screen);

class HomeBubble {
 public:
  HomeBubble(ShellState& state, WindowShell& shell, Desktop& desktop, PlacementOperations& placement);

  // Not in phone placement: sets collapsed_to_bubble, strips the window's
  // frame, size limit, shadow and taskbar button, keeps it on top, shrinks it
  // to the bubble on the first screen found (the saved screen, the Edge, the
  // kiosk's screen, the primary or first screen), makes it circular and
  // focuses it.
  void go_home();
  // Clears collapsed_to_bubble, removes the circular shape, restores the
  // window's behaviour and places the kiosk again; also when not collapsed.
  void return_home();
  // The first half of return_home: everything but the placement, for a
  // placement that follows at once.
  void leave();

 private:
  ShellState& state_;
  WindowShell& shell_;
  Desktop& desktop_;
  PlacementOperations& placement_;
};

}  // namespace orvex
