// The standard reason phrase of an HTTP status code.
#pragma once

#include <string_view>

namespace orvex::update {

// "Not Found" for 404; "<unknown status code>" for a code without one.
std::string_view http_reason_phrase(int status);

}  // namespace orvex::update
