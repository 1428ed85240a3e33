// Standard Base64 (with padding) as minisign and the update channel use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::update {

// The decoded bytes, or nothing when the text is not valid padded Base64.
// Spaces, tabs and line breaks between the characters are skipped, so that
// text wrapped by a Base64 tool is accepted.
std::optional<std::string> base64_decode(std::string_view text);

std::string base64_encode(std::string_view bytes);

}  // namespace orvex::update
