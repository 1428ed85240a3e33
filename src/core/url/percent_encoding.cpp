#include "core/url/percent_encoding.h"

#include "core/url/ascii.h"

namespace orvex {

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
  if (byte < 0x20 || byte > 0x7E) return true;
  switch (set) {
    case PercentEncodeSet::kC0Control:
      return false;
    case PercentEncodeSet::kFragment:
      return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
    case PercentEncodeSet::kQuery:
      return byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>';
    case PercentEncodeSet::kSpecialQuery:
      return in_percent_encode_set(byte, PercentEncodeSet::kQuery) || byte == '\'';
    case PercentEncodeSet::kPath:
      return in_percent_encode_set(byte, PercentEncodeSet::kQuery) || byte == '?' || byte == '`' ||
             byte == '{' || byte == '}';
    case PercentEncodeSet::kUserinfo:
      return in_percent_encode_set(byte, PercentEncodeSet::kPath) || byte == '/' || byte == ':' ||
             byte == ';' || byte == '=' || byte == '@' || (byte >= '[' && byte <= '^') || byte == '|';
  }
  return true;
}

void append_percent_encoded(std::string& out, unsigned char byte, PercentEncodeSet set) {
  if (!in_percent_encode_set(byte, set)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

void append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set) {
  for (const char ch : bytes) append_percent_encoded(out, static_cast<unsigned char>(ch), set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace orvex
