// The label of the kiosk window, under which every part looks it up.
#pragma once

#include <string_view>

namespace orvex {

inline constexpr std::string_view kKioskLabel = "main";

}  // namespace orvex
