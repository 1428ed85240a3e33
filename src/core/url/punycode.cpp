#include "core/url/punycode.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text/utf8.h"

namespace orvex {

namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;
constexpr std::uint32_t kMaxInt = 0xFFFFFFFFu;

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 26;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

bool acceptable_code_point(std::uint32_t cp) {
  if (cp >= 0x80 && cp <= 0x9F) return false;      // C1 controls
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // surrogates
  return cp <= 0x10FFFF;
}

// Decodes the label; with `out`, also builds it (basic code points first,
// then each decoded one inserted at its place).
bool decode_label(std::string_view encoded, std::u32string* out) {
  // Basic code points are the ones before the last delimiter; a delimiter at
  // the very start leaves it to be read as a digit, which fails.
  const auto delimiter = encoded.rfind('-');
  std::uint32_t length = 0;
  std::size_t in = 0;
  if (delimiter != std::string_view::npos && delimiter > 0) {
    length = static_cast<std::uint32_t>(delimiter);
    in = delimiter + 1;
    if (out != nullptr)
      out->assign(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(delimiter));
  }
  std::uint32_t n = kInitialN;
  std::uint32_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (in < encoded.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= encoded.size()) return false;
      const int value = digit_value(encoded[in++]);
      if (value < 0) return false;
      const auto digit = static_cast<std::uint32_t>(value);
      if (digit > (kMaxInt - i) / w) return false;
      i += digit * w;
      const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
      if (digit < t) break;
      if (w > kMaxInt / (kBase - t)) return false;
      w *= kBase - t;
    }
    if (length == kMaxInt) return false;
    bias = adapt(i - old_i, length + 1, old_i == 0);
    if (i / (length + 1) > kMaxInt - n) return false;
    n += i / (length + 1);
    i %= length + 1;
    if (!acceptable_code_point(n)) return false;
    if (out != nullptr) out->insert(out->begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
    ++length;
  }
  return length > 0;
}

}  // namespace

bool is_valid_punycode_label(std::string_view encoded) {
  return decode_label(encoded, nullptr);
}

std::optional<std::string> punycode_label_to_utf8(std::string_view encoded) {
  if (encoded.size() > kMaxDecodedPunycodeLabel) return std::nullopt;
  std::u32string code_points;
  if (!decode_label(encoded, &code_points)) return std::nullopt;
  std::string text;
  for (const char32_t c : code_points) append_utf8(text, c);
  return text;
}

}  // namespace orvex
