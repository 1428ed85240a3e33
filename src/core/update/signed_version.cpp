#include "core/update/signed_version.h"

#include "core/update/minisign.h"
#include "core/update/semver.h"

namespace orvex::update {
namespace {

constexpr std::string_view kVersionField = "version:";

std::string_view without_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

}  // namespace

std::vector<std::string> trusted_comment_versions(std::string_view trusted_comment) {
  std::vector<std::string> versions;
  while (!trusted_comment.empty()) {
    const std::size_t end = trusted_comment.find_first_of(" \t");
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.substr(0, kVersionField.size()) == kVersionField) {
      versions.emplace_back(field.substr(kVersionField.size()));
    }
    if (end == std::string_view::npos) break;
    trusted_comment.remove_prefix(end + 1);
  }
  return versions;
}

std::optional<std::string> signed_version_mismatch(std::string_view trusted_comment,
                                                   std::string_view manifest_version) {
  const auto offered = parse_semver(without_leading_v(manifest_version));
  for (const std::string& named : trusted_comment_versions(trusted_comment)) {
    const auto signed_version = parse_semver(without_leading_v(named));
    if (!signed_version.version) {
      return "the signature's trusted comment names `" + named + "`, which is not a version";
    }
    if (!offered.version || compare_semver(*signed_version.version, *offered.version) != 0) {
      return "the signature is for version " + std::string(without_leading_v(named)) +
             ", but the release manifest offers it as " + std::string(without_leading_v(manifest_version));
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_signed_version(std::string_view signature_base64,
                                                std::string_view manifest_version) {
  const auto signature = decode_minisign_signature(signature_base64);
  if (!signature.value) return signature.error;
  return signed_version_mismatch(signature.value->trusted_comment, manifest_version);
}

}  // namespace orvex::update
