// Real tools for the updater tests: minisign keys and signatures, a test
// certificate authority, ZIP archives, and the loopback HTTPS server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/ports/opener.h"

namespace orvex::test {

// Runs a program to its end with its output discarded (in the folder when
// one is given); its exit code, or -1 when it could not run.
int run_tool(const std::vector<std::string>& argv, const std::string& folder = "");

struct MinisignKey {
  std::string public_key_file;
  std::string secret_key_file;
  // Base64 of the public key file, as the shell's configuration carries it.
  std::string public_key_text() const;
};

// A passwordless key pair made by minisign in the folder.
MinisignKey make_minisign_key(const std::string& folder, const std::string& name);

// Signs the file with minisign and returns the Base64 of the signature file.
std::string minisign_signature(const MinisignKey& key, const std::string& file, bool legacy = false,
                               const std::string& trusted_comment = "orvex test release");

struct TestCertificates {
  std::string ca_file;
  std::string server_cert;
  std::string server_key;
};

// A fresh certificate authority and a server certificate it signed for the
// subject alternative name (e.g. "IP:127.0.0.1").
TestCertificates make_certificates(const std::string& folder, const std::string& subject_alt_name);

// Makes a ZIP archive with the zip tool from (name, content) pairs; stored
// or deflated. Names must be plain paths zip accepts.
std::string make_zip(const std::string& folder,
                     const std::vector<std::pair<std::string, std::string>>& entries, bool deflate);

// Replaces every occurrence of a stored name in the archive's headers by
// another of the same length (zip itself refuses names such as "../x").
std::string rename_zip_entry(std::string archive, const std::string& from, const std::string& to);

class LoopbackHttpsServer {
 public:
  // Serves <root>/files/... on 127.0.0.1 with the certificate.
  LoopbackHttpsServer(const std::string& root, const TestCertificates& certificates);
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;
  // The requests so far, one JSON object per line ({"path", "headers"}).
  std::vector<std::string> request_log() const;

 private:
  std::string root_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::uint16_t port_ = 0;
};

// Records every launch; answers with `launch_result`. `on_launch`, when
// set, looks at the world as the program would find it when it starts.
class RecordingOpener final : public Opener {
 public:
  struct Launch {
    std::string program;
    std::vector<std::string> arguments;
  };
  bool open(const std::string& target) override;
  bool reveal(const std::string& file) override;
  bool launch(const std::string& program, const std::vector<std::string>& arguments) override;
  std::vector<Launch> launches() const;
  std::vector<std::string> opened() const;
  void clear();
  bool launch_result = true;
  std::function<void(const Launch&)> on_launch;

 private:
  mutable std::mutex mutex_;
  std::vector<Launch> launches_;
  std::vector<std::string> opened_;
};

// Every regular file below the folder, as paths relative to it.
std::vector<std::string> files_below(const std::string& folder);

}  // namespace orvex::test
