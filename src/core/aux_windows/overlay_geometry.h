// Where the search overlay sits and how large it is. All results are logical
// pixels; the primary screen is given as the window shell reports it
// (physical pixels and a scale factor).
#pragma once

#include <optional>

#include "core/ports/geometry.h"
#include "core/screens/screen_info.h"

namespace orvex {

inline constexpr LogicalSize kOverlayCollapsedSize{680, 64};
inline constexpr LogicalSize kOverlayExpandedSize{780, 620};
// Requested heights up to this give the collapsed width, taller ones the
// expanded width.
inline constexpr double kOverlayCollapsedMaxHeight = 200;

// Centred for the collapsed width, 22 % of the screen height below its top;
// (200, 200) without a primary screen.
LogicalPosition overlay_anchor(const std::optional<ScreenInfo>& primary);

// The size for a requested height: the width follows the height.
LogicalSize overlay_size_for_height(double height);

// The top-left corner for a size: the same top edge and centre line as the
// collapsed bar at the anchor, so a wider panel grows evenly to both sides.
LogicalPosition overlay_position(LogicalPosition anchor, LogicalSize size);

}  // namespace orvex
