#include "core/update/signed_version.h"

#include "core/update/minisign.h"
#include "core/update/semver.h"
#include "core/url/percent_encoding.h"
#include "core/url/url.h"

namespace orvex::update {
namespace {

std::string_view without_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

std::optional<std::string> version_mismatch(std::string_view trusted_comment,
                                            std::string_view manifest_version) {
  const std::vector<std::string> named_versions = trusted_comment_versions(trusted_comment);
  if (named_versions.empty()) {
    return "the signature's trusted comment names no version, so it cannot vouch for version " +
           std::string(without_leading_v(manifest_version));
  }
  const auto offered = parse_semver(without_leading_v(manifest_version));
  for (const std::string& named : named_versions) {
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

std::optional<std::string> file_mismatch(std::string_view trusted_comment, std::string_view download_url) {
  const std::vector<std::string> named_files = trusted_comment_fields(trusted_comment, "file:");
  const std::optional<std::string> downloaded = download_file_name(download_url);
  if (!downloaded) return "the download address " + std::string(download_url) + " names no file";
  if (named_files.empty()) {
    return "the signature's trusted comment names no file, so it cannot vouch for " + *downloaded;
  }
  for (const std::string& named : named_files) {
    if (named != *downloaded) {
      return "the signature is for the file " + named + ", but the release manifest offers " + *downloaded;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> trusted_comment_fields(std::string_view trusted_comment, std::string_view name) {
  std::vector<std::string> values;
  while (!trusted_comment.empty()) {
    const std::size_t end = trusted_comment.find_first_of(" \t");
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.substr(0, name.size()) == name) values.emplace_back(field.substr(name.size()));
    if (end == std::string_view::npos) break;
    trusted_comment.remove_prefix(end + 1);
  }
  return values;
}

std::vector<std::string> trusted_comment_versions(std::string_view trusted_comment) {
  return trusted_comment_fields(trusted_comment, "version:");
}

std::optional<std::string> download_file_name(std::string_view download_url) {
  const std::optional<Url> url = parse_url(download_url);
  if (!url || url->has_opaque_path() || url->path_segments().empty()) return std::nullopt;
  std::string name = percent_decode(url->path_segments().back());
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> signed_release_mismatch(std::string_view trusted_comment,
                                                   std::string_view manifest_version,
                                                   std::string_view download_url) {
  if (auto refusal = version_mismatch(trusted_comment, manifest_version)) return refusal;
  return file_mismatch(trusted_comment, download_url);
}

std::optional<std::string> check_signed_release(std::string_view signature_base64,
                                                std::string_view manifest_version,
                                                std::string_view download_url) {
  const auto signature = decode_minisign_signature(signature_base64);
  if (!signature.value) return signature.error;
  return signed_release_mismatch(signature.value->trusted_comment, manifest_version, download_url);
}

}  // namespace orvex::update
