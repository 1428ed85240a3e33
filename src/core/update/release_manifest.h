// The release manifest ("latest.json") and the choice of download in it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/update/semver.h"

namespace orvex::update {

struct ReleaseDownload {
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
};

struct ReleaseManifest {
  SemVer version;
  std::string version_text;  // as written, without the leading "v" characters
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // Present when the manifest has "platforms"; then the top-level pair is
  // never read.
  std::optional<std::map<std::string, ReleaseDownload, std::less<>>> platforms;
  std::optional<ReleaseDownload> download;  // the top-level "url" and "signature"
};

struct ManifestParse {
  std::optional<ReleaseManifest> manifest;
  std::string error;
};

ManifestParse parse_release_manifest(std::string_view body);

// The platform keys tried in order: "windows-x86_64-<bundle type>" for the
// installer kinds that have one, then "windows-x86_64".
std::vector<std::string> platform_keys(std::string_view bundle_type);

struct DownloadChoice {
  std::optional<ReleaseDownload> download;
  std::string error;
};

DownloadChoice choose_download(const ReleaseManifest& manifest, std::string_view bundle_type);

}  // namespace orvex::update
