// minisign signature checking. Both texts are the Base64 encoding of the
// file minisign writes: the two-line public key file and the four-line
// signature file. Signatures of both algorithms are accepted: "Ed" signs the
// bytes themselves, "ED" their BLAKE2b-512 hash. The trusted comment's own
// signature is checked as minisign does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

template <typename T>
struct Decoded {
  std::optional<T> value;
  std::string error;
};

Decoded<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_text);
Decoded<MinisignSignature> decode_minisign_signature(std::string_view base64_text);

// Nothing when the signature is good for these bytes under this key;
// otherwise the reason it is not.
std::optional<std::string> minisign_verify(std::string_view data, std::string_view public_key_base64,
                                           std::string_view signature_base64);

// The key id as minisign prints it: upper-case hex of the little-endian number.
std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace orvex::update
