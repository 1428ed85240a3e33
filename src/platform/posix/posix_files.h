// Files on a POSIX file system.
#pragma once

#include "core/ports/files.h"

namespace orvex::posix {

class PosixFiles : public Files {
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

}  // namespace orvex::posix
