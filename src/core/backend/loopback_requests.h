// Requests from pages that have no business with the services on this
// machine (the sign-in window's sites, anything but the backend's own page in
// the search overlay): which are refused, and the same rule in the form of a
// WebKit content blocker list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// True when the request URL's host is a loopback or wildcard address as
// written (127.0.0.0/8, localhost and names under it, [::1], 0.0.0.0, [::],
// IPv4-mapped forms). A URL that does not parse is not one.
bool is_loopback_request(std::string_view request_url);

// False for a loopback request unless it is http://127.0.0.1 on one of the
// ports; true for everything else.
bool loopback_request_allowed(std::string_view request_url, const std::vector<std::uint16_t>& ports);

// A content blocker list (WebKit's JSON rule format) that blocks the
// requests loopback_request_allowed refuses, as far as a URL pattern can
// tell them.
std::string loopback_block_rules(const std::vector<std::uint16_t>& ports);

}  // namespace orvex
