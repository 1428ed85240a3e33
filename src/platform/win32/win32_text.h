// UTF-8 (the core's text) to UTF-16 (the system's) and back.
#pragma once

#include <string>
#include <string_view>

namespace orvex::win32 {

// Invalid UTF-8 is replaced by U+FFFD; the result never holds a NUL of its own.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates are replaced by U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace orvex::win32
