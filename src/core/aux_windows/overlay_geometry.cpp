#include "core/aux_windows/overlay_geometry.h"

namespace orvex {

LogicalPosition overlay_anchor(const std::optional<ScreenInfo>& primary) {
  if (!primary) return {200, 200};
  const double scale = primary->scale;
  return {(primary->width / scale - kOverlayCollapsedSize.width) * 0.5 + primary->x / scale,
          primary->height / scale * 0.22 + primary->y / scale};
}

LogicalSize overlay_size_for_height(double height) {
  const double width =
      height <= kOverlayCollapsedMaxHeight ? kOverlayCollapsedSize.width : kOverlayExpandedSize.width;
  return {width, height};
}

LogicalPosition overlay_position(LogicalPosition anchor, LogicalSize size) {
  return {anchor.x - (size.width - kOverlayCollapsedSize.width) / 2, anchor.y};
}

}  // namespace orvex
