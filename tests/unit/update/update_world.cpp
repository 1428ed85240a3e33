/*
 * Builds a complete updater test environment inside one temporary directory. It holds test
 * certificates, a loopback HTTPS server using them, a minisign release key, a curl client given
 * the test authority, and an installer hand-over that records exit codes. Tests publish files and
 * signed manifests under the server root, then drive the UpdateRunner, which is built on first
 * use. The runner hooks and the installer callback append to shared lists under one mutex, and
 * records, offers and restarts read those lists back.
 */
#include "tests/unit/update/update_world.h"

#include <filesystem>

namespace orvex::test {

// Members are initialised in declaration order, so dir_ and certificates_ must be declared before
// server_, key_ and http_, which use them.
UpdateWorld::UpdateWorld()
    : certificates_(make_certificates(dir_.path() + "/tls", "IP:127.0.0.1")),
      server_(std::make_unique<LoopbackHttpsServer>(dir_.path() + "/server", certificates_)),
      key_(make_minisign_key(dir_.path(), "release")),
      http_(std::make_unique<posix::CurlHttp>(posix::CurlHttpOptions{certificates_.ca_file})),
      folders_(env_, dir_.path() + "/shell") {
  installer_ = std::make_unique<update::InstallerHandOver>(
      files_, folders_, env_, opener_, log_, std::vector<std::string>{"--autostart"},
      [this](int code) {
        std::lock_guard lock(mutex_);
        exit_codes_.push_back(code);
      },
      update::kMaxDownloadBytes);
  // current_version sits below the 5.0.0 that publish_signed uses by default, so a published 5.0.0
  // release counts as newer.
  config.endpoints = {server_->url("/files/latest.json")};
  config.public_key = key_.public_key_text();
  config.current_version = "4.11.13";
  config.bundle_type = "nsis";
}

// Joining spawned work first keeps threads from touching members while they are destroyed.
UpdateWorld::~UpdateWorld() {
  spawner_.join_all();
}

std::string UpdateWorld::publish(const std::string& name, const std::string& bytes) {
  write_file(dir_.path() + "/server/files/" + name, bytes);
  return server_->url("/files/" + name);
}

std::string UpdateWorld::publish_signed(const std::string& name, const std::string& bytes, bool legacy,
                                        const std::string& trusted_comment) {
  publish(name, bytes);
  // An empty trusted_comment becomes the release comment for this file name at version 5.0.0.
  const std::string comment = trusted_comment.empty() ? release_comment(name, "5.0.0") : trusted_comment;
  return minisign_signature(key_, dir_.path() + "/server/files/" + name, legacy, comment);
}

std::string UpdateWorld::release_comment(const std::string& file_name, const std::string& version) {
  // The trusted comment holds tab-separated key:value fields for timestamp, file and version.
  return "timestamp:1765670400\tfile:" + file_name + "\tversion:" + version;
}

std::string UpdateWorld::manifest(const std::string& version, const std::string& url,
                                  const std::string& signature) {
  // The manifest lists a single platform, windows-x86_64, carrying the given url and signature.
  nlohmann::json document = {{"version", version},
                             {"notes", "test release"},
                             {"pub_date", "2025-01-02T03:04:05Z"},
                             {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", signature}}}}}};
  return document.dump();
}

// The runner is built on the first call, so mode, bounds and hooks must be set before it.
// build_updater reads config and installer_override_ each time it runs, so later changes to those
// two still take effect.
update::UpdateRunner& UpdateWorld::runner() {
  if (!runner_) {
    update::UpdateRunnerHooks hooks;
    hooks.build_updater = [this](Http& http) {
      update::Installer& installer = installer_override_ ? *installer_override_ : *installer_;
      return update::Updater::build(config, http, installer);
    };
    hooks.send_record = [this](const nlohmann::json& record) {
      std::lock_guard lock(mutex_);
      records_.push_back(record);
    };
    hooks.send_offer = [this](const std::string& version) {
      std::lock_guard lock(mutex_);
      offers_.push_back(version);
    };
    hooks.restart = [this] {
      std::lock_guard lock(mutex_);
      ++restarts_;
    };
    runner_ =
        std::make_unique<update::UpdateRunner>(mode, spawner_, log_, http_.get(), std::move(hooks), bounds);
  }
  return *runner_;
}

void UpdateWorld::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
  offers_.clear();
  exit_codes_.clear();
  restarts_ = 0;
  log_.clear();
  opener_.clear();
  // Removing the shell's temp folder drops downloads left by an earlier run in the same test.
  std::filesystem::remove_all(folders_.temp());
}

std::vector<nlohmann::json> UpdateWorld::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> UpdateWorld::record_texts() const {
  std::vector<std::string> texts;
  for (const auto& record : records()) texts.push_back(record.dump());
  return texts;
}

std::vector<std::string> UpdateWorld::offers() const {
  std::lock_guard lock(mutex_);
  return offers_;
}

int UpdateWorld::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

}  // namespace orvex::test
