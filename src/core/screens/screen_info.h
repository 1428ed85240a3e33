// What the system reports about connected screens and display outputs. All
// sizes and positions are physical pixels in virtual-desktop coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

struct ScreenInfo {
  // Display device name (\\.\DISPLAYn on Windows, the RandR output on Linux).
  std::optional<std::string> name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t work_x = 0;
  std::int32_t work_y = 0;
  std::uint32_t work_width = 0;
  std::uint32_t work_height = 0;
  double scale = 1.0;

  friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

using ScreenList = std::vector<ScreenInfo>;

struct DisplayAdapter {
  std::string description;
  std::string device_name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool primary = false;
  bool is_virtual = false;

  friend bool operator==(const DisplayAdapter&, const DisplayAdapter&) = default;
};

using AdapterList = std::vector<DisplayAdapter>;

}  // namespace orvex
