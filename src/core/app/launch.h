// What a launch is told by its command line and environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

inline constexpr std::string_view kAutostartArgument = "--autostart";

// The "launched" line's message: "windows", one space and the arguments
// (without the program name) joined with single spaces.
std::string launched_message(const std::vector<std::string>& arguments);

// True when an argument is exactly "--autostart" (a sign-in start).
bool is_sign_in_start(const std::vector<std::string>& arguments);

// The backend port from ORVEX_PORT: decimal digits with an optional leading
// "+", at most 65535; anything else (or nothing) gives 3030.
std::uint16_t backend_port_from(const std::optional<std::string>& value);

}  // namespace orvex
