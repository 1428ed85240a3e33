// RFC 3339 date-time checking for the manifest's publication date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::update {

// Nothing when the text is a valid RFC 3339 date-time
// ("2024-05-01T12:30:00Z", "2024-05-01t12:30:00.25+02:00", a space for "T");
// otherwise the reason it is not.
std::optional<std::string> rfc3339_error(std::string_view text);

}  // namespace orvex::update
