#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvex::posix {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void release() { fd_ = -1; }
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool read_back_equals(int fd, std::string_view expected) {
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return expected.empty();
    const auto got = static_cast<std::size_t>(count);
    if (got > expected.size() || std::memcmp(buffer, expected.data(), got) != 0) return false;
    expected.remove_prefix(got);
    offset += count;
  }
}

class PosixHeldFile final : public HeldFile {
 public:
  explicit PosixHeldFile(int fd) : fd_(fd) {}
  ~PosixHeldFile() override { ::close(fd_); }
  PosixHeldFile(const PosixHeldFile&) = delete;
  PosixHeldFile& operator=(const PosixHeldFile&) = delete;

 private:
  int fd_;
};

std::optional<EntryKind> kind_at(int folder_fd, const char* name) {
  struct stat info {};
  if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
  if (S_ISDIR(info.st_mode)) return EntryKind::kFolder;
  if (S_ISREG(info.st_mode)) return EntryKind::kFile;
  return EntryKind::kOther;
}

// The entries of an open folder, each of its own kind; the descriptor stays
// the caller's.
std::optional<std::vector<FolderEntry>> entries_of(int folder_fd) {
  const int listing_fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return std::nullopt;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return std::nullopt;
  }
  ::rewinddir(listing);
  std::vector<FolderEntry> entries;
  bool complete = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      complete = errno == 0;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const auto kind = kind_at(folder_fd, entry->d_name);
    // Gone since it was listed.
    if (!kind) continue;
    entries.push_back(FolderEntry{std::string(name), *kind});
  }
  const int error = errno;
  ::closedir(listing);
  if (!complete) {
    errno = error;
    return std::nullopt;
  }
  return entries;
}

// What failed, and errno's word for why.
std::string reason(const std::string& what) {
  return what + ": " + std::generic_category().message(errno);
}

}  // namespace

bool PosixFiles::create_private_directory(const std::string& path) {
  // mkdir never reuses an existing name, and the umask only takes bits away.
  return ::mkdir(path.c_str(), 0700) == 0;
}

bool PosixFiles::create_directories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return std::filesystem::is_directory(path, error);
}

std::optional<std::uint64_t> PosixFiles::file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool PosixFiles::is_regular_file(const std::string& path) {
  return file_size(path).has_value();
}

bool PosixFiles::rename_replace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFiles::append(const std::string& path, std::string_view bytes) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return false;
  const bool written = write_all(fd.get(), bytes);
  return fd.close() && written;
}

std::optional<std::string> PosixFiles::read(const std::string& path, std::uint64_t max_bytes) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::nullopt;
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
    if (content.size() > max_bytes) return std::nullopt;
  }
  return content;
}

bool PosixFiles::write_durably(const std::string& path, std::string_view bytes) {
  // Whatever has the name now (a file left by a crash, or a link planted to
  // make us write elsewhere) is removed, never opened: unlink takes away the
  // link itself. If something takes the name again before the exclusive
  // create, the write fails instead of following it.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return false;
  if (!write_all(fd.get(), bytes)) return false;
  if (::fsync(fd.get()) != 0) return false;
  return fd.close();
}

std::unique_ptr<HeldFile> PosixFiles::write_and_hold(const std::string& path, std::string_view bytes) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
  // Read-only from the start: the creating open may still write, later
  // opens for writing are refused (root aside).
  Descriptor writer(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400));
  if (writer.get() < 0) return nullptr;
  if (!write_all(writer.get(), bytes) || ::fsync(writer.get()) != 0) return nullptr;
  // Opened again while the writer is still open, and compared by identity:
  // what is held is the file just written, not whatever has its name now.
  Descriptor reader(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (reader.get() < 0) return nullptr;
  struct stat written {};
  struct stat held {};
  if (::fstat(writer.get(), &written) != 0 || ::fstat(reader.get(), &held) != 0 ||
      written.st_dev != held.st_dev || written.st_ino != held.st_ino) {
    return nullptr;
  }
  if (!writer.close() || !read_back_equals(reader.get(), bytes)) return nullptr;
  const int fd = reader.get();
  auto hold = std::make_unique<PosixHeldFile>(fd);
  // The hold owns the descriptor now.
  reader.release();
  return hold;
}

std::optional<std::vector<FolderEntry>> PosixFiles::list_folder(const std::string& path) {
  Descriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return std::nullopt;
  return entries_of(folder.get());
}

FolderRemovalOutcome PosixFiles::remove_folder_of_files(const std::string& path) {
  const std::filesystem::path full(path);
  const std::string parent_path = full.has_parent_path() ? full.parent_path().string() : ".";
  const std::string name = full.filename().string();
  if (name.empty() || name == "." || name == "..") return {FolderRemoval::kNotAFolder, {}};
  Descriptor parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {FolderRemoval::kNotAFolder, {}};
    return {FolderRemoval::kFailed, reason(parent_path)};
  }
  // O_NOFOLLOW refuses a link at the name itself; O_DIRECTORY anything else
  // that is no folder.
  Descriptor folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return {FolderRemoval::kNotAFolder, {}};
    return {FolderRemoval::kFailed, reason(path)};
  }
  const auto entries = entries_of(folder.get());
  if (!entries) return {FolderRemoval::kFailed, reason(path)};
  for (const auto& entry : *entries) {
    if (entry.kind != EntryKind::kFile) return {FolderRemoval::kHoldsOtherEntries, {}};
  }
  // Relative to the open folder: a name replaced by a link in the meantime
  // is removed as the link, never followed.
  for (const auto& entry : *entries) {
    if (::unlinkat(folder.get(), entry.name.c_str(), 0) != 0 && errno != ENOENT) {
      return {FolderRemoval::kFailed, reason(path + "/" + entry.name)};
    }
  }
  // AT_REMOVEDIR removes only an empty folder, and a link never.
  if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0) {
    return {FolderRemoval::kFailed, reason(path)};
  }
  return {FolderRemoval::kRemoved, {}};
}

bool PosixFiles::sync_directory(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  return ::fsync(fd.get()) == 0;
}

bool PosixFiles::remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

}  // namespace orvex::posix
