// File operations whose exact semantics matter to the shell (append with full
// sharing, durable writes, replacing renames). Paths are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// A file written and still held open (Files::write_and_hold); letting go of
// it (destroying it) closes what was held and never fails.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
};

// What a folder entry is in itself: a symbolic link, a junction or any other
// reparse point is a link, whatever it points at.
enum class EntryKind { kFile, kFolder, kLink, kOther };

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

enum class FolderRemoval {
  kRemoved,            // the files and the folder are gone
  kNotAFolder,         // nothing there, a link, or a file: left alone
  kHoldsOtherEntries,  // a folder, link or device inside: nothing removed
  kFailed,             // something could not be removed (see the error)
};

struct FolderRemovalOutcome {
  FolderRemoval result = FolderRemoval::kFailed;
  std::string error;  // for kFailed: what stayed, and the system's reason
};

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
  // write_durably's promises, and the file is then kept open until the
  // returned hold is let go; nothing (and nothing held) when any step fails.
  // When the hold is returned, the bytes read back through it are the ones
  // given. What holding gives differs:
  // - Windows: from its creation to the end of the hold the file always has
  //   a handle of ours open, none of which lets anyone delete or rename it.
  //   Once held (read access, sharing read only) nobody can open it for
  //   writing either, while reading and executing it stay possible: a
  //   process started from it, msiexec reading a package. (Write access is
  //   handed over by reopening, with writing shared for that one step; the
  //   read-back is what refuses a write that slipped in then.)
  // - POSIX: there are no share modes. The file is created read-only (0400),
  //   so a plain open for writing is refused to all but root, and a read-only
  //   descriptor of that very file stays open; but its owner (who may change
  //   the mode) and root can still change, rename or unlink it. Against
  //   others, the folder it lies in is the defence (create_private_directory).
  virtual std::unique_ptr<HeldFile> write_and_hold(const std::string& path, std::string_view bytes) = 0;
  // The folder's entries, without "." and "..", each of its own kind: a link
  // is reported as one and never followed. (The path itself is taken as the
  // caller names it.) Nothing when it cannot be listed.
  virtual std::optional<std::vector<FolderEntry>> list_folder(const std::string& path) = 0;
  // Removes a folder that holds nothing but regular files: the files, then
  // the folder. A link at the path (symbolic link, junction, other reparse
  // point) is never followed and stays (kNotAFolder). A folder holding
  // anything else keeps everything (kHoldsOtherEntries). A file that cannot
  // go (on Windows, a program still running from it) stays, with the folder
  // (kFailed). The folder is opened once, as itself, and worked through
  // that: POSIX lists and removes its files relative to the open folder;
  // Windows lists it through the handle and keeps it open without sharing
  // deletion (nobody renames or replaces it meanwhile), then removes it
  // through that handle. Swapping it for a link part-way leads nowhere else.
  virtual FolderRemovalOutcome remove_folder_of_files(const std::string& path) = 0;
  // Flushes a folder's entries to the disk (POSIX; a no-op where the platform
  // makes renames durable by itself).
  virtual bool sync_directory(const std::string& path) = 0;
  virtual bool remove(const std::string& path) = 0;
};

}  // namespace orvex
