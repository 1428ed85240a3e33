// The version a release signature vouches for. The release command writes it
// into the signature's trusted comment as a "version:<version>" field beside
// minisign's own "timestamp:" and "file:" fields; the trusted comment is
// signed, so unlike the manifest it cannot be changed by whoever serves the
// files. An older installer, validly signed, offered under a newer version
// is thereby refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::update {

// Every "version:" field of the comment (fields are separated by tabs or
// spaces), with the text after the colon.
std::vector<std::string> trusted_comment_versions(std::string_view trusted_comment);

// Nothing when the comment names no version, or names only the manifest's
// version (leading "v" characters aside); otherwise why the download is
// refused.
std::optional<std::string> signed_version_mismatch(std::string_view trusted_comment,
                                                   std::string_view manifest_version);

// The same for a signature given as the manifest carries it (Base64 of the
// signature file). Call it only after the signature has been verified.
std::optional<std::string> check_signed_version(std::string_view signature_base64,
                                                std::string_view manifest_version);

}  // namespace orvex::update
