// Validation of "xn--" labels in ASCII host names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Whether the text after "xn--" decodes as Punycode into a non-empty label of
// code points that may stand in a host name as far as can be told without
// Unicode tables: no C1 controls, no surrogates, nothing above U+10FFFF.
// The label is never rebuilt, so the work is linear in its length.
bool is_valid_punycode_label(std::string_view encoded);

// Longest text after "xn--" that punycode_label_to_utf8 decodes: building
// the label inserts each code point, which is quadratic in its length. DNS
// labels are at most 59 characters there.
inline constexpr std::size_t kMaxDecodedPunycodeLabel = 1024;

// The label the text after "xn--" decodes to, as UTF-8; nothing when it is
// not valid by the rules above or longer than kMaxDecodedPunycodeLabel.
std::optional<std::string> punycode_label_to_utf8(std::string_view encoded);

}  // namespace orvex
