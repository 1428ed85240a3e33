// A whole update setting for the tests: a loopback HTTPS server with a test
// certificate authority, a minisign key, the curl adapter trusting that
// authority, the installer hand-over into a simulated temporary folder with
// a recording opener, and an update runner whose records, offers, log lines
// and restarts are kept.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/state/shell_state.h"
#include "core/threads/spawner.h"
#include "core/update/installer_hand_over.h"
#include "core/update/update_runner.h"
#include "core/update/updater.h"
#include "platform/posix/curl_http.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_system.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/update/update_test_tools.h"

namespace orvex::test {

class UpdateWorld {
 public:
  UpdateWorld();
  ~UpdateWorld();

  // Puts the bytes on the server as /files/<name> and returns its address.
  std::string publish(const std::string& name, const std::string& bytes);
  // Publishes the bytes and their minisign signature; returns the signature.
  // Without a trusted comment the signature says what the release command's
  // does: this file, offered as version 5.0.0.
  std::string publish_signed(const std::string& name, const std::string& bytes, bool legacy = false,
                             const std::string& trusted_comment = "");
  // The trusted comment the release command writes for the file and version.
  static std::string release_comment(const std::string& file_name, const std::string& version);
  std::string url(const std::string& path) const { return server_->url(path); }

  // A manifest offering the version with a "windows-x86_64" download.
  static std::string manifest(const std::string& version, const std::string& url,
                              const std::string& signature);

  // The configuration the runner's updater is built from: the shell's
  // version is 4.11.13, the endpoint the published "latest.json".
  update::UpdaterConfig config;
  update::UpdateMode mode = update::UpdateMode::kSelfUpdate;
  // The bounds of the runner's runs (set before the first use of runner()).
  update::RunBounds bounds;

  update::UpdateRunner& runner();
  // Runs one install run on the calling thread.
  void run_install() { runner().run_install(); }
  void wait_for_runs() { spawner_.join_all(); }

  std::vector<nlohmann::json> records() const;
  std::vector<std::string> record_texts() const;
  std::vector<std::string> offers() const;
  int restarts() const;
  std::vector<std::string> log_lines() const { return log_.lines(); }
  std::vector<int> exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
  }
  RecordingOpener& opener() { return opener_; }
  LoopbackHttpsServer& server() { return *server_; }
  posix::CurlHttp& http() { return *http_; }
  update::Installer& installer() { return *installer_; }
  // Every file below the simulated temporary folder.
  std::vector<std::string> temp_files() const { return files_below(temp_folder()); }
  std::string temp_folder() const { return folders_.temp(); }
  const MinisignKey& key() const { return key_; }
  const TestCertificates& certificates() const { return certificates_; }
  const std::string& folder() const { return dir_.path(); }

  // Forgets the records, offers, log lines, launches, exits and restarts so
  // far and empties the temporary folder, for the next case.
  void clear();

  // Replaces the installer the runner's updater hands the download to.
  void use_installer(update::Installer* installer) { installer_override_ = installer; }

 private:
  TempDir dir_;
  TestCertificates certificates_;
  std::unique_ptr<LoopbackHttpsServer> server_;
  MinisignKey key_;
  std::unique_ptr<posix::CurlHttp> http_;
  sim::SimEnv env_;
  sim::SimFolders folders_;
  posix::PosixFiles files_;
  RecordingOpener opener_;
  std::vector<int> exit_codes_;
  std::unique_ptr<update::InstallerHandOver> installer_;
  update::Installer* installer_override_ = nullptr;
  RecordingLog log_;
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> records_;
  std::vector<std::string> offers_;
  int restarts_ = 0;
  sim::SimThreadNames names_;
  std::unique_ptr<update::UpdateRunner> runner_;
  // Last, so that its threads are joined before anything they use goes.
  Spawner spawner_{names_, Spawner::Mode::kJoinOnDestruction};
};

}  // namespace orvex::test
