// The process's environment, clock, folders, files and thread names on Windows.
#pragma once

#include "core/ports/clock.h"
#include "core/ports/env.h"
#include "core/ports/files.h"
#include "core/ports/folders.h"
#include "core/ports/thread_names.h"

namespace orvex::win32 {

class Win32Env final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

class Win32Clock final : public Clock {
 public:
  FileTime now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
};

// The crash log under %APPDATA%, the settings under the RoamingAppData known
// folder, resources beside the executable.
class Win32Folders final : public Folders {
 public:
  explicit Win32Folders(const Env& env) : env_(env) {}
  std::optional<std::string> log_base() const override;
  std::optional<std::string> config_base() const override;
  std::string temp() const override;
  std::optional<std::string> resources() const override;
  std::optional<std::string> executable() const override;
  // The LocalAppData known folder: per user, never roamed, never replaced
  // by an installer. Nothing when the lookup fails.
  std::optional<std::string> local_data_base() const;

 private:
  const Env& env_;
};

class Win32Files final : public Files {
 public:
  bool create_directories(const std::string& path) override;
  bool create_private_directory(const std::string& path) override;
  std::optional<std::uint64_t> file_size(const std::string& path) override;
  bool is_regular_file(const std::string& path) override;
  bool rename_replace(const std::string& from, const std::string& to) override;
  bool append(const std::string& path, std::string_view bytes) override;
  std::optional<std::string> read(const std::string& path, std::uint64_t max_bytes) override;
  bool write_durably(const std::string& path, std::string_view bytes) override;
  std::unique_ptr<HeldFile> write_and_hold(const std::string& path, std::string_view bytes) override;
  std::optional<std::vector<FolderEntry>> list_folder(const std::string& path) override;
  FolderRemovalOutcome remove_folder_of_files(const std::string& path) override;
  bool sync_directory(const std::string& path) override;
  bool remove(const std::string& path) override;
};

// SetThreadDescription, looked up at run time (older systems lack it).
class Win32ThreadNames final : public ThreadNames {
 public:
  void name_current_thread(std::string_view name) override;
};

// Structured exceptions nothing else handles (access violations and the like)
// become the PANIC line before the process ends as it would have.
void install_unhandled_exception_filter();

}  // namespace orvex::win32
