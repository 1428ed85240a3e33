// UTF-8 decoding with U+FFFD in place of every maximal invalid subpart, as
// browsers decode bytes into text (the WHATWG Encoding decoder).
#pragma once

#include <string>
#include <string_view>

namespace orvex {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// The bytes as valid UTF-8: every maximal subpart of an ill-formed sequence
// becomes one U+FFFD, everything else is kept as it is.
std::string utf8_replace_invalid(std::string_view bytes);

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace orvex
