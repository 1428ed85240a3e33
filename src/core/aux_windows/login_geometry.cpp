/*
 * Computes the login window's centred position and size in logical pixels from the primary screen,
 * which is given in physical pixels with its scale.
 */
#include "core/aux_windows/login_geometry.h"

#include <algorithm>

namespace orvex {

LoginGeometry login_geometry(const std::optional<ScreenInfo>& primary) {
  if (!primary) return {{200, 100}, {kLoginWidth, 800}};
  const double scale = primary->scale;
  const double screen_width = primary->width / scale;
  const double screen_height = primary->height / scale;
  // For example, 1920×1080 at scale 1.5 is 1280×720 logical. The height is min(640, 800) = 640,
  // and the position is (380, 40) plus the screen origin divided by the scale.
  const double height = std::max(480.0, std::min(screen_height - 80, 800.0));
  return {{(screen_width - kLoginWidth) * 0.5 + primary->x / scale,
           (screen_height - height) * 0.5 + primary->y / scale},
          {kLoginWidth, height}};
}

}  // namespace orvex
