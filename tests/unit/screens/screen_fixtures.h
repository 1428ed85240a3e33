// Short ways to write screens and display outputs in test tables.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "core/screens/screen_info.h"
#include "core/screens/screen_match.h"

namespace orvex::test {

// Fills the work area from the screen itself, taking 48 rows off the height when the height
// exceeds 48. So 1920x1080 gets a 1920x1032 work area at the same corner, and a height of 48 or
// less is kept whole.
inline ScreenInfo screen(std::optional<std::string> name, std::uint32_t width, std::uint32_t height,
                         std::int32_t x = 0, std::int32_t y = 0, double scale = 1.0) {
  ScreenInfo info;
  info.name = std::move(name);
  info.width = width;
  info.height = height;
  info.x = x;
  info.y = y;
  info.work_x = x;
  info.work_y = y;
  info.work_width = width;
  info.work_height = height > 48 ? height - 48 : height;
  info.scale = scale;
  return info;
}

// Builds an adapter for find_edge tables; is_virtual is not set here, so tests that need it set it
// themselves.
inline DisplayAdapter adapter(std::string description, std::string device_name, std::uint32_t width = 1920,
                              std::uint32_t height = 1080, bool primary = false) {
  DisplayAdapter output;
  output.description = std::move(description);
  output.device_name = std::move(device_name);
  output.width = width;
  output.height = height;
  output.primary = primary;
  return output;
}

}  // namespace orvex::test

namespace orvex {

// gtest finds this through argument-dependent lookup and uses it to print failing ScreenMatch
// values. kNames is indexed by the kind's integer value, so its order must follow the enumerators'
// values.
inline void PrintTo(const ScreenMatch& match, std::ostream* out) {
  static const char* const kNames[] = {"Same", "Moved", "AwaitEdge", "Reshaped", "Missing"};
  *out << kNames[static_cast<int>(match.kind)] << "(" << match.index << ", id_found " << match.id_found
       << ")";
}

}  // namespace orvex
