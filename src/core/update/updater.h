// The updater: asks the release endpoints for the manifest, decides whether
// the release is newer than the running shell, downloads it into memory,
// checks its minisign signature and gives it to the installer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/http.h"
#include "core/update/installer.h"
#include "core/update/semver.h"

namespace orvex::update {

inline constexpr char kNoValidReleaseError[] = "Could not fetch a valid release JSON from the remote";

// A download is held in memory until its signature is checked; past this
// size it is refused, so a server that never stops sending cannot exhaust
// memory. Release installers are a small fraction of it.
inline constexpr std::uint64_t kMaxDownloadBytes = 512ull * 1024 * 1024;
// A release manifest is a few hundred bytes; release notes make it longer.
inline constexpr std::uint64_t kMaxManifestBytes = 4ull * 1024 * 1024;

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;  // Base64 of the minisign public key file
  std::string current_version;
  std::string target = "windows";
  std::string arch = "x86_64";
  std::string bundle_type;
  std::vector<HttpHeader> headers;  // sent with every request
  std::uint64_t max_download_bytes = kMaxDownloadBytes;
  std::uint64_t max_manifest_bytes = kMaxManifestBytes;
};

// The shell's own configuration, fixed when it was built.
UpdaterConfig shell_updater_config();

struct Update {
  std::string version;  // the manifest's version without the leading "v"
  std::string download_url;
  std::string signature;
};

struct CheckResult {
  std::optional<Update> update;  // nothing and no error: up to date
  std::optional<std::string> error;
};

struct InstallRunResult {
  InstallStatus status = InstallStatus::kFailed;
  std::string error;  // for kFailed
};

class Updater {
 public:
  // Receives each chunk's length and the total length when the server sent
  // a usable Content-Length.
  using ChunkCallback = std::function<void(std::uint64_t chunk_length, std::optional<std::uint64_t> total)>;
  using FinishedCallback = std::function<void()>;

  struct Built;
  // Fails with a text when the configuration cannot work (an endpoint that
  // is not https, a current version that is not a version).
  static Built build(UpdaterConfig config, Http& http, Installer& installer);

  CheckResult check() const;
  InstallRunResult download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                        const FinishedCallback& on_finished) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  Updater(UpdaterConfig config, SemVer current, Http& http, Installer& installer);

  UpdaterConfig config_;
  SemVer current_;
  Http& http_;
  Installer& installer_;
};

struct Updater::Built {
  std::unique_ptr<Updater> updater;
  std::string error;
};

// The User-Agent of every request: the updater's name and version.
std::string updater_user_agent(std::string_view version);

// A Content-Length value made only of decimal digits, as a number.
std::optional<std::uint64_t> plain_content_length(std::string_view value);

}  // namespace orvex::update
