/*
 * Finds a saved screen again in a fresh list, given its saved id and its fingerprint
 * "<w>x<h>@<scale>". match_saved_screen tries, in order: the id on a screen of the saved size, an
 * exact shape match, a size-only match, and finally the id alone. For that last case, an
 * Edge-sized fingerprint gives kAwaitEdge rather than kReshaped. Current screens are formatted
 * with shape() so both sides compare as the same kind of text.
 */
#include "core/screens/screen_match.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/screens/screen_id.h"

namespace orvex {
namespace {

// "<digits>" as a number; nothing for an empty text, any other character or
// a value too large to be a screen size.
std::optional<std::uint64_t> plain_unsigned(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text with trailing characters is rejected, because ptr stops early: for "72a0", ptr stops at
  // 'a'.
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whether a fingerprint's size part is exactly two plain numbers, 2560 and
// 720 in either order.
bool fingerprint_is_edge(std::string_view fingerprint) {
  const std::string_view size = size_part(fingerprint);
  const auto cross = size.find('x');
  if (cross == std::string_view::npos) return false;
  const auto width = plain_unsigned(size.substr(0, cross));
  const auto height = plain_unsigned(size.substr(cross + 1));
  if (!width || !height) return false;  // also when a second 'x' follows
  return (*width == 2560 && *height == 720) || (*width == 720 && *height == 2560);
}

}  // namespace

ScreenMatch match_saved_screen(const ScreenList& screens, const std::optional<std::string>& saved_id,
                               const std::optional<std::string>& saved_fingerprint) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // kNone is a sentinel, since 0 is a valid index.
  const std::size_t found = saved_id ? find_screen_by_id(screens, *saved_id).value_or(kNone) : kNone;
  const bool id_found = found != kNone;
  // Without a fingerprint there is no size to compare, so the id alone decides between kSame and
  // kMissing.
  if (!saved_fingerprint) {
    if (id_found) return {ScreenMatch::Kind::kSame, found, true};
    return {};
  }
  const std::string_view fingerprint = *saved_fingerprint;
  const std::string_view saved_size = size_part(fingerprint);

  std::vector<std::string> shapes;
  shapes.reserve(screens.size());
  for (const auto& screen : screens) shapes.push_back(shape(screen));

  if (id_found && size_part(shapes[found]) == saved_size) return {ScreenMatch::Kind::kSame, found, true};

  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // Exact shape is tried before size alone, so a screen that also keeps its scale wins over one
    // that only keeps its size.
    if (shapes[i] == fingerprint) return {ScreenMatch::Kind::kMoved, i, id_found};
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (size_part(shapes[i]) == saved_size) return {ScreenMatch::Kind::kMoved, i, id_found};
  }
  if (id_found) {
    // The index 0 here is a placeholder. For example, saved "2560x720@1" with the id now on a
    // 1920x1080 screen, and no 2560x720 screen listed, gives kAwaitEdge.
    if (fingerprint_is_edge(fingerprint)) return {ScreenMatch::Kind::kAwaitEdge, 0, true};
    return {ScreenMatch::Kind::kReshaped, found, true};
  }
  // A default ScreenMatch is kMissing.
  return {};
}

}  // namespace orvex
