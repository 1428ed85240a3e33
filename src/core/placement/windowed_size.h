// The kiosk's size when it is an ordinary window, and its size at creation.
#pragma once

#include <optional>

#include "core/ports/geometry.h"
#include "core/screens/screen_info.h"

namespace orvex {

// The smallest window the kiosk is ever made, in logical pixels.
inline constexpr LogicalSize kKioskMinimumSize{640, 240};
// The size of a kiosk that has no screen to go by.
inline constexpr LogicalSize kKioskFallbackSize{2560, 720};

// 0.88 of the screen's logical work area, at least 640 x 240 but never more
// than the logical work area itself.
LogicalSize windowed_size(const ScreenInfo& screen);

// The screen's whole size in logical pixels.
LogicalSize logical_screen_size(const ScreenInfo& screen);

}  // namespace orvex
