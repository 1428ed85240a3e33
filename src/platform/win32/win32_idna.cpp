#include "platform/win32/win32_idna.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

// Full stops other than "." that separate labels as well.
bool is_full_stop(wchar_t c) {
  return c == L'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61;
}

std::optional<std::wstring> strict_widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, text.data(), length);
  return text;
}

std::optional<std::wstring> label_to_ascii(const std::wstring& label) {
  const int size = static_cast<int>(label.size());
  const int length = IdnToAscii(0, label.c_str(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (IdnToAscii(0, label.c_str(), size, ascii.data(), length) != length) return std::nullopt;
  return ascii;
}

}  // namespace

std::optional<std::string> Win32Idna::to_ascii(std::string_view utf8_domain) const {
  // A NUL would end the domain early for the system call.
  if (utf8_domain.find('\0') != std::string_view::npos) return std::nullopt;
  const auto domain = strict_widen(utf8_domain);
  if (!domain) return std::nullopt;
  std::wstring result;
  std::wstring label;
  const auto flush = [&]() -> bool {
    if (label.empty()) return true;
    const auto ascii = label_to_ascii(label);
    if (!ascii) return false;
    result += *ascii;
    label.clear();
    return true;
  };
  for (const wchar_t c : *domain) {
    if (is_full_stop(c)) {
      if (!flush()) return std::nullopt;
      result += L'.';
    } else {
      label += c;
    }
  }
  if (!flush()) return std::nullopt;
  const std::string ascii = narrow(result);
  for (const char c : ascii) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  return ascii;
}

}  // namespace orvex::win32
