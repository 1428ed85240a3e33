/*
 * Reduces the layout to one string that differs whenever any screen's corner or size differs, or
 * the primary screen's size or name differs.
 */
#include "core/screens/layout_signature.h"

#include <algorithm>
#include <vector>

namespace orvex {

std::string layout_signature(const std::optional<ScreenList>& screens,
                             const std::optional<ScreenInfo>& primary) {
  // No readable screen at all is "unknown", never a layout to compare against.
  if (!screens || screens->empty()) return {};
  std::vector<std::string> parts;
  parts.reserve(screens->size());
  for (const auto& screen : *screens) {
    parts.push_back(std::to_string(screen.x) + "," + std::to_string(screen.y) + "," +
                    std::to_string(screen.width) + "x" + std::to_string(screen.height));
  }
  // Sorting makes the text independent of the order the system lists screens in. "0,0,1920x1080"
  // and "1920,0,2560x720" give the same signature in either order.
  std::sort(parts.begin(), parts.end());
  std::string signature = "P:";
  // With no primary, "P:" is followed directly by "|".
  if (primary) {
    signature += std::to_string(primary->width) + "x" + std::to_string(primary->height) + "@" +
                 primary->name.value_or(std::string());
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    signature += "|";
    signature += parts[i];
  }
  return signature;
}

}  // namespace orvex
