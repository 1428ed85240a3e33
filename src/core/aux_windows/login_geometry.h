// Where the streaming-service login window opens: centred on the primary
// screen, 520 logical pixels wide, the screen height less 80 but between 480
// and 800 high.
#pragma once

#include <optional>

#include "core/ports/geometry.h"
#include "core/screens/screen_info.h"

namespace orvex {

inline constexpr double kLoginWidth = 520;

struct LoginGeometry {
  LogicalPosition position;
  LogicalSize size;
  friend bool operator==(const LoginGeometry&, const LoginGeometry&) = default;
};

// In logical pixels; (200, 100) and 800 high without a primary screen.
LoginGeometry login_geometry(const std::optional<ScreenInfo>& primary);

}  // namespace orvex
