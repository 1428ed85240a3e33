#include "core/url/percent_encoding.h"

#include <array>

#include "core/url/ascii.h"

namespace orvex {

namespace {

// One bit per set for each byte; each set's bit is also set for every byte
// of the smaller sets it contains.
constexpr unsigned bit(PercentEncodeSet set) {
  return 1u << static_cast<unsigned>(set);
}

constexpr std::array<unsigned char, 256> make_table() {
  std::array<unsigned char, 256> table{};
  const unsigned all = bit(PercentEncodeSet::kC0Control) | bit(PercentEncodeSet::kFragment) |
                       bit(PercentEncodeSet::kQuery) | bit(PercentEncodeSet::kSpecialQuery) |
                       bit(PercentEncodeSet::kPath) | bit(PercentEncodeSet::kUserinfo);
  const unsigned query_and_up = bit(PercentEncodeSet::kQuery) | bit(PercentEncodeSet::kSpecialQuery) |
                                bit(PercentEncodeSet::kPath) | bit(PercentEncodeSet::kUserinfo);
  const unsigned path_and_up = bit(PercentEncodeSet::kPath) | bit(PercentEncodeSet::kUserinfo);
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned sets = 0;
    if (byte < 0x20 || byte > 0x7E) sets |= all;
    switch (byte) {
      case ' ':
      case '"':
      case '<':
      case '>':
        sets |= bit(PercentEncodeSet::kFragment) | query_and_up;
        break;
      case '`':
        sets |= bit(PercentEncodeSet::kFragment) | path_and_up;
        break;
      case '#':
        sets |= query_and_up;
        break;
      case '\'':
        sets |= bit(PercentEncodeSet::kSpecialQuery);
        break;
      case '?':
      case '{':
      case '}':
        sets |= path_and_up;
        break;
      case '/':
      case ':':
      case ';':
      case '=':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '|':
        sets |= bit(PercentEncodeSet::kUserinfo);
        break;
      default:
        break;
    }
    table[byte] = static_cast<unsigned char>(sets);
  }
  return table;
}

constexpr auto kSetsOfByte = make_table();

void append_escaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
  return (kSetsOfByte[byte] & bit(set)) != 0;
}

void append_percent_encoded(std::string& out, unsigned char byte, PercentEncodeSet set) {
  if (!in_percent_encode_set(byte, set)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  append_escaped(out, byte);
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

std::string escape_outside_url_code_points(std::string_view text) {
  static constexpr std::string_view kKept = "!$&'()*+,-./:;=?@_~%#[]";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (is_ascii_alphanumeric(c) || kKept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      append_escaped(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace orvex
