/*
 * Converts a screen's physical pixels to logical size by dividing by its scale, for the windowed
 * kiosk and for a filled one.
 */
#include "core/placement/windowed_size.h"

#include <algorithm>

namespace orvex {
namespace {

constexpr double kWindowedShare = 0.88;

double windowed_length(double work_length, double scale, double minimum) {
  const double logical = work_length / scale;
  // Example: a work height of 200 at scale 1 gives 176, which is raised to 240, then capped at
  // 200.
  return std::min(logical, std::max(kWindowedShare * logical, minimum));
}

}  // namespace

LogicalSize windowed_size(const ScreenInfo& screen) {
  return {windowed_length(screen.work_width, screen.scale, kKioskMinimumSize.width),
          windowed_length(screen.work_height, screen.scale, kKioskMinimumSize.height)};
}

LogicalSize logical_screen_size(const ScreenInfo& screen) {
  return {screen.width / screen.scale, screen.height / screen.scale};
}

}  // namespace orvex
