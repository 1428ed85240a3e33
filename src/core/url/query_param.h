// Parameters of shell command URLs ("orvex-display:screen?id=...&fullscreen=1").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class Url;

// The value of the first "name=value" piece of the query (the text after "?",
// pieces split on "&") whose name equals `name` byte for byte; pieces
// without "=" are skipped. The value is everything after that piece's first
// "=", percent-decoded ("%" and two hex digits of either case become that
// byte; any other "%" and every "+" stay as they are) and then read as UTF-8
// with U+FFFD for each maximal invalid subpart. Absent when no piece has the
// name; an empty string for "name=".
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// The same on a parsed URL's query; absent when the URL has none.
std::optional<std::string> query_param(const Url& url, std::string_view name);

}  // namespace orvex
