/*
 * Gives each screen a text id: its name when that name is unique, otherwise a fingerprint of size,
 * scale and corner. find_screen_by_id and id_at_position recompute the ids over the whole list on
 * each call, because one screen's id depends on the other screens' names.
 */
#include "core/screens/screen_id.h"

#include <array>
#include <charconv>
#include <map>

namespace orvex {

std::string format_scale(double scale) {
  // Fixed notation without a precision is the shortest text that reads back
  // to the same value, and never has an exponent or a trailing ".0". The
  // largest finite double needs 309 digits.
  std::array<char, 400> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), scale, std::chars_format::fixed);
  if (result.ec != std::errc{}) return "nan";
  return std::string(buffer.data(), result.ptr);
}

std::string shape(const ScreenInfo& screen) {
  return std::to_string(screen.width) + "x" + std::to_string(screen.height) + "@" +
         format_scale(screen.scale);
}

std::string_view size_part(std::string_view shape) {
  const auto at = shape.find('@');
  return at == std::string_view::npos ? shape : shape.substr(0, at);
}

std::vector<std::string> screen_ids(const ScreenList& screens) {
  // Names are counted first. Empty names are counted too but are never used as ids.
  std::map<std::string_view, std::size_t> name_counts;
  for (const auto& screen : screens) {
    if (screen.name) ++name_counts[*screen.name];
  }
  std::vector<std::string> ids;
  ids.reserve(screens.size());
  for (const auto& screen : screens) {
    // Two screens both named "\\.\DISPLAY1" both fall back to fingerprints, such as
    // "fp:1920x1080@1+0,0".
    if (screen.name && !screen.name->empty() && name_counts[*screen.name] == 1) {
      ids.push_back(*screen.name);
    } else {
      ids.push_back("fp:" + shape(screen) + "+" + std::to_string(screen.x) + "," + std::to_string(screen.y));
    }
  }
  return ids;
}

std::optional<std::size_t> find_screen_by_id(const ScreenList& screens, std::string_view key) {
  const auto ids = screen_ids(screens);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == key) return i;
  }
  // This second pass lets a raw name still match when a duplicate name forced a fingerprint id.
  // The first screen with that name wins.
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].name && *screens[i].name == key) return i;
  }
  return std::nullopt;
}

std::optional<std::string> id_at_position(const ScreenList& screens, std::int32_t x, std::int32_t y) {
  for (std::size_t i = 0; i < screens.size(); ++i) {
    // screen_ids is computed only on the first corner match, since the return follows at once.
    if (screens[i].x == x && screens[i].y == y) return screen_ids(screens)[i];
  }
  return std::nullopt;
}

}  // namespace orvex
