#include "core/update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "core/update/base64.h"

namespace orvex::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, std::string_view bytes) {
  std::memcpy(target.data(), bytes.data(), N);
}

}  // namespace

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = key_id.size(); i-- > 0;) {
    text += kHex[key_id[i] >> 4];
    text += kHex[key_id[i] & 0x0F];
  }
  return text;
}

Decoded<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_text) {
  Decoded<MinisignPublicKey> result;
  const auto file = base64_decode(base64_text);
  if (!file) {
    result.error =
        "The public key is not valid Base64: it must be the contents of a minisign public key file";
    return result;
  }
  // The comment line names the key id in hex without zero padding, so its
  // length varies; only the key line carries the key.
  const auto lines = split_lines(*file);
  if (lines.size() < 2 || !starts_with(lines[0], kUntrustedPrefix)) {
    result.error = "The public key is not a minisign public key file (comment line, then key line)";
    return result;
  }
  const auto key_line = base64_decode(lines[1]);
  if (!key_line || key_line->size() != 42) {
    result.error = "The public key's key line is not 42 bytes of Base64";
    return result;
  }
  if (key_line->substr(0, 2) != "Ed") {
    result.error = "The public key is not an Ed25519 minisign key";
    return result;
  }
  MinisignPublicKey key;
  copy_into(key.key_id, std::string_view(*key_line).substr(2, 8));
  copy_into(key.key, std::string_view(*key_line).substr(10, 32));
  result.value = key;
  return result;
}

Decoded<MinisignSignature> decode_minisign_signature(std::string_view base64_text) {
  Decoded<MinisignSignature> result;
  const auto file = base64_decode(base64_text);
  if (!file) {
    result.error =
        "The signature is not valid Base64: it must be the contents of the signature file made when the "
        "installer was packaged";
    return result;
  }
  const auto lines = split_lines(*file);
  if (lines.size() < 4 || !starts_with(lines[0], kUntrustedPrefix) ||
      !starts_with(lines[2], kTrustedPrefix)) {
    result.error =
        "The signature is not a minisign signature file (untrusted comment, signature, trusted comment, "
        "comment signature)";
    return result;
  }
  const auto signature_line = base64_decode(lines[1]);
  if (!signature_line || signature_line->size() != 74) {
    result.error = "The signature line is not 74 bytes of Base64";
    return result;
  }
  const auto global_line = base64_decode(lines[3]);
  if (!global_line || global_line->size() != 64) {
    result.error = "The trusted comment's signature is not 64 bytes of Base64";
    return result;
  }
  MinisignSignature signature;
  const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    result.error = "The signature uses an unknown algorithm";
    return result;
  }
  copy_into(signature.key_id, std::string_view(*signature_line).substr(2, 8));
  copy_into(signature.signature, std::string_view(*signature_line).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_into(signature.global_signature, *global_line);
  result.value = std::move(signature);
  return result;
}

std::optional<std::string> minisign_verify(std::string_view data, std::string_view public_key_base64,
                                           std::string_view signature_base64) {
  if (sodium_init() < 0) return std::string("the signature library could not start");
  const auto key = decode_minisign_public_key(public_key_base64);
  if (!key.value) return key.error;
  const auto signature = decode_minisign_signature(signature_base64);
  if (!signature.value) return signature.error;
  if (signature.value->key_id != key.value->key_id) {
    return "the signature was made by another key (key id " + minisign_key_id_text(signature.value->key_id) +
           ", trusted key id " + minisign_key_id_text(key.value->key_id) + ")";
  }
  int verified = -1;
  if (signature.value->prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(signature.value->signature.data(), hash, sizeof hash,
                                           key.value->key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.value->signature.data(),
                                           reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                           key.value->key.data());
  }
  if (verified != 0) return std::string("the signature does not match the downloaded file");
  // The trusted comment is signed together with the signature it travels with.
  std::string signed_comment(reinterpret_cast<const char*>(signature.value->signature.data()),
                             signature.value->signature.size());
  signed_comment += signature.value->trusted_comment;
  if (crypto_sign_verify_detached(signature.value->global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.value->key.data()) != 0) {
    return std::string("the signature's trusted comment does not match its signature");
  }
  return std::nullopt;
}

}  // namespace orvex::update
