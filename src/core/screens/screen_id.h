// How a screen is named: its id within a list, its shape, and the lookups by
// id and by position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/screens/screen_info.h"

namespace orvex {

// The shortest decimal text that reads back to the same double, without an
// exponent and without a trailing ".0": 1 -> "1", 1.25 -> "1.25",
// 100.0 / 96.0 -> "1.0416666666666667". Non-finite values give "inf", "-inf"
// or "nan".
std::string format_scale(double scale);

// "<width>x<height>@<scale>", for example "2560x720@1".
std::string shape(const ScreenInfo& screen);

// The text before the first '@' of a shape (all of it when there is none).
std::string_view size_part(std::string_view shape);

// The id of each screen, in list order: its name when present, not empty and
// unique in the list; otherwise "fp:<shape>+<x>,<y>". Ids only mean something
// for the whole list they were computed over.
std::vector<std::string> screen_ids(const ScreenList& screens);

// Index of the first screen whose id equals the key, else of the first whose
// name equals it, else nothing.
std::optional<std::size_t> find_screen_by_id(const ScreenList& screens, std::string_view key);

// Id of the first screen whose top-left corner is (x, y), or nothing.
std::optional<std::string> id_at_position(const ScreenList& screens, std::int32_t x, std::int32_t y);

}  // namespace orvex
