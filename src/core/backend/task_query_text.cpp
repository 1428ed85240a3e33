#include "core/backend/task_query_text.h"

#include <cstdint>

#include "core/text/utf8.h"

namespace orvex {
namespace {

constexpr char32_t kReplacement = kReplacementCharacter;

std::string from_utf16le(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char16_t next = unit_at(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{next} - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : char32_t{unit});
  }
  if (bytes.size() % 2 != 0) append_utf8(out, kReplacement);
  return out;
}

// UTF-8 with each maximal subpart of an ill-formed sequence replaced by one
// U+FFFD (the way browsers decode).
}  // namespace

std::string decode_task_output(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return from_utf16le(bytes.substr(2));
  }
  return utf8_replace_invalid(bytes);
}

std::string_view task_settings_block(std::string_view xml) {
  const auto start = xml.find("<Settings");
  if (start == std::string_view::npos) return {};
  const auto end = xml.find("</Settings>", start);
  if (end == std::string_view::npos) return {};
  return xml.substr(start, end - start);
}

bool task_switched_off(std::string_view xml) {
  return task_settings_block(xml).find("<Enabled>false</Enabled>") != std::string_view::npos;
}

}  // namespace orvex
