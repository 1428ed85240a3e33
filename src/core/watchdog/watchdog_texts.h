// The watchdog's log texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ports/clock.h"
#include "core/screens/screen_info.h"

namespace orvex {

inline constexpr std::string_view kScreenConnectedAgain =
    "the chosen screen is connected again: showing the window on it";
inline constexpr std::string_view kScreensReadableAgain = "the screens can be read again: showing the window";

// "woke after <s> s: checking the window is on its screen", whole seconds
// rounded down.
std::string wake_message(FileTime elapsed);

// "re-placing the window (attempt <n>): it is on <present>, its screen is
// <name> <w>x<h> at <x>,<y>", with "; last quick attempt, then once a minute"
// on the fifth attempt. The present screen is "<name> at <x>,<y>" or
// "unknown screen".
std::string repair_message(std::uint32_t attempt, const std::optional<ScreenInfo>& present,
                           const ScreenInfo& target);

}  // namespace orvex
