// Real files with faults switched on by the test: a read that fails, a write
// that stops half-way, a folder that cannot be made, a rename or folder sync
// that fails. Every call is counted.
#pragma once

#include <atomic>
#include <string>

#include "platform/posix/posix_files.h"

namespace orvex::test {

class FaultyFiles final : public Files {
 public:
  std::atomic<bool> fail_create_directories{false};
  std::atomic<bool> fail_read{false};
  std::atomic<bool> fail_write{false};
  std::atomic<bool> fail_rename{false};
  std::atomic<bool> fail_sync{false};
  std::atomic<int> writes{0};
  std::atomic<int> renames{0};
  std::atomic<int> syncs{0};
  std::atomic<int> removes{0};

  bool create_private_directory(const std::string& path) override {
    return !fail_create_directories && real_.create_private_directory(path);
  }
  bool create_directories(const std::string& path) override {
    return !fail_create_directories && real_.create_directories(path);
  }
  std::optional<std::uint64_t> file_size(const std::string& path) override { return real_.file_size(path); }
  bool is_regular_file(const std::string& path) override { return real_.is_regular_file(path); }
  bool rename_replace(const std::string& from, const std::string& to) override {
    ++renames;
    return !fail_rename && real_.rename_replace(from, to);
  }
  bool append(const std::string& path, std::string_view bytes) override { return real_.append(path, bytes); }
  std::optional<std::string> read(const std::string& path, std::uint64_t max_bytes) override {
    if (fail_read) return std::nullopt;
    return real_.read(path, max_bytes);
  }
  bool write_durably(const std::string& path, std::string_view bytes) override {
    ++writes;
    // A disk that fills up leaves the first half behind.
    if (fail_write) {
      real_.write_durably(path, bytes.substr(0, bytes.size() / 2));
      return false;
    }
    return real_.write_durably(path, bytes);
  }
  std::unique_ptr<HeldFile> write_and_hold(const std::string& path, std::string_view bytes) override {
    ++writes;
    if (fail_write) {
      real_.write_durably(path, bytes.substr(0, bytes.size() / 2));
      return nullptr;
    }
    return real_.write_and_hold(path, bytes);
  }
  std::optional<std::vector<FolderEntry>> list_folder(const std::string& path) override {
    if (fail_read) return std::nullopt;
    return real_.list_folder(path);
  }
  FolderRemovalOutcome remove_folder_of_files(const std::string& path) override {
    ++removes;
    return real_.remove_folder_of_files(path);
  }
  bool sync_directory(const std::string& path) override {
    ++syncs;
    return !fail_sync && real_.sync_directory(path);
  }
  bool remove(const std::string& path) override {
    ++removes;
    return real_.remove(path);
  }

 private:
  posix::PosixFiles real_;
};

}  // namespace orvex::test
