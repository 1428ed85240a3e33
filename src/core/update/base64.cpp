/*
 * Wraps libsodium's Base64 routines for the original, padded alphabet, decoding into a byte string
 * and encoding back to text.
 */
#include "core/update/base64.h"

#include <sodium.h>

namespace orvex::update {

std::optional<std::string> base64_decode(std::string_view text) {
  // Room for three bytes per four characters plus three spare; e.g. 8 characters give 9 bytes.
  // Skipped whitespace only makes the text longer, never the output.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  // libsodium stops quietly at the first character it cannot use.
  if (end != text.data() + text.size()) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::string base64_encode(std::string_view bytes) {
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // E.g. for 3 bytes the length is 5, and the text keeps 4 characters.
  text.resize(size - 1);  // the terminating NUL
  return text;
}

}  // namespace orvex::update
