// What a release signature vouches for. The release command writes it into
// the signature's trusted comment beside minisign's own "timestamp:" field:
// "file:<the installer's name>" and "version:<version>". The trusted comment
// is signed, so unlike the manifest it cannot be changed by whoever serves
// the files. An older installer, validly signed, offered under a newer
// version or at another file's address is thereby refused, and so is any
// file signed with the key whose comment does not say what it is (a file
// signed by hand, or before the comment carried these fields): such a file
// could otherwise be offered as any version at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::update {

// Every "<name>:" field of the comment (fields are separated by tabs or
// spaces), with the text after the colon; "version:" by default.
std::vector<std::string> trusted_comment_fields(std::string_view trusted_comment, std::string_view name);
std::vector<std::string> trusted_comment_versions(std::string_view trusted_comment);

// The file name a download address ends in: its last path segment,
// percent-decoded; nothing when the address has none.
std::optional<std::string> download_file_name(std::string_view download_url);

// Nothing when the comment names exactly the manifest's version (leading
// "v" characters aside) and exactly the download's file name, each at least
// once and nothing else; otherwise why the download is refused.
std::optional<std::string> signed_release_mismatch(std::string_view trusted_comment,
                                                   std::string_view manifest_version,
                                                   std::string_view download_url);

// The same for a signature given as the manifest carries it (Base64 of the
// signature file). Call it only after the signature has been verified.
std::optional<std::string> check_signed_release(std::string_view signature_base64,
                                                std::string_view manifest_version,
                                                std::string_view download_url);

}  // namespace orvex::update
