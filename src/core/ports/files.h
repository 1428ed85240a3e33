// File operations whose exact semantics matter to the shell (append with full
// sharing, durable writes, replacing renames). Paths are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class Files {
 public:
  virtual ~Files() = default;
  // Creates the folder and any missing parents; true when it exists afterwards.
  virtual bool create_directories(const std::string& path) = 0;
  // Creates one new folder (its parent must exist) that only this user and
  // the system can open (POSIX: mode 0700; Windows: a protected access list
  // of the user and SYSTEM). False when the name is taken already or the
  // folder cannot be made so.
  virtual bool create_private_directory(const std::string& path) = 0;
  // Size of a regular file, or nothing when it is missing or not a file.
  virtual std::optional<std::uint64_t> file_size(const std::string& path) = 0;
  virtual bool is_regular_file(const std::string& path) = 0;
  // Renames, replacing an existing target (MoveFileExW with REPLACE_EXISTING).
  virtual bool rename_replace(const std::string& from, const std::string& to) = 0;
  // Opens for appending (creating it; sharing read, write and delete), writes
  // the bytes in one call and closes. Nothing stays open between calls. A
  // link (symbolic link, reparse point) at the path is never followed: the
  // append fails and whatever the link points at stays untouched.
  virtual bool append(const std::string& path, std::string_view bytes) = 0;
  // Reads a whole regular file of at most max_bytes; nothing when it cannot be
  // read, is not a regular file, or is larger.
  virtual std::optional<std::string> read(const std::string& path, std::uint64_t max_bytes) = 0;
  // Creates the file anew, writes every byte, flushes to the disk and closes.
  // Whatever had the name before (a leftover file, a link) is removed first,
  // never written through, and the file is created exclusively: a link that
  // appears in between makes the write fail instead of being followed.
  virtual bool write_durably(const std::string& path, std::string_view bytes) = 0;
  // Flushes a folder's entries to the disk (POSIX; a no-op where the platform
  // makes renames durable by itself).
  virtual bool sync_directory(const std::string& path) = 0;
  virtual bool remove(const std::string& path) = 0;
};

}  // namespace orvex
