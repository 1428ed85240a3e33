// Validation of "xn--" labels in ASCII host names.
#pragma once

#include <string_view>

namespace orvex {

// Whether the text after "xn--" decodes as Punycode into a non-empty label of
// code points that may stand in a host name as far as can be told without
// Unicode tables: no C1 controls, no surrogates, nothing above U+10FFFF.
// The label is never rebuilt, so the work is linear in its length.
bool is_valid_punycode_label(std::string_view encoded);

}  // namespace orvex
