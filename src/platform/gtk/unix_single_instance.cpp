#include "platform/gtk/unix_single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/app/launch_payload.h"

namespace orvex::gtk {

namespace {

// A later launch gives the instance this long to start listening (it may be
// between taking the lock and binding) and to acknowledge.
constexpr auto kHandOverLimit = std::chrono::seconds(5);
constexpr int kReadLimitMs = 2000;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes its side, within the time and size limits.
std::optional<std::string> read_all(int fd, std::size_t limit, int timeout_ms) {
  std::string data;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > limit) return std::nullopt;
  }
}

bool socket_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// An ending holder removes the lock file while it still holds it. A launch
// that opened the file just before may then lock the removed one: it holds
// a claim only when the lock it took is the file the path names now.
bool locks_current_file(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The lock file, opened and locked; -1 with `busy` set when another process
// holds it, -1 alone when the folder cannot hold one.
int take_lock(const std::string& path, bool& busy) {
  busy = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      busy = true;
      return -1;
    }
    if (locks_current_file(fd, path)) return fd;
    ::close(fd);
  }
  return -1;
}

gboolean on_connection(gint fd, GIOCondition, gpointer self) {
  const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection >= 0) static_cast<UnixSingleInstance*>(self)->serve(connection);
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::string runtime_folder() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value != nullptr && value[0] == '/') return value;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/orvex-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

UnixSingleInstance::UnixSingleInstance(std::string folder, std::string identifier)
    : socket_path_(folder + "/" + identifier + ".sock"), lock_path_(folder + "/" + identifier + ".lock") {}

UnixSingleInstance::~UnixSingleInstance() {
  release();
}

SingleInstance::Claim UnixSingleInstance::claim(const LaunchRequest& self,
                                                std::function<void(const LaunchRequest&)> on_later_launch) {
  bool busy = false;
  lock_fd_ = take_lock(lock_path_, busy);
  if (busy) {
    if (hand_over(self)) return Claim::kHandedOver;
    // The holder did not take the launch (it is ending): this launch goes on
    // without a claim rather than not at all.
    return Claim::kFirst;
  }
  // The lock is ours (or the folder cannot hold one): a socket left by a
  // process that died is stale.
  ::unlink(socket_path_.c_str());
  on_later_launch_ = std::move(on_later_launch);
  sockaddr_un address;
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ >= 0 && socket_address(socket_path_, address) &&
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(listen_fd_, 8) == 0) {
    ::chmod(socket_path_.c_str(), 0600);
    watch_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_connection, this);
  } else if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
  return Claim::kFirst;
}

bool UnixSingleInstance::hand_over(const LaunchRequest& self) {
  const auto message = encode_launch_payload(self);
  if (!message) return false;
  const auto deadline = std::chrono::steady_clock::now() + kHandOverLimit;
  sockaddr_un address;
  if (!socket_address(socket_path_, address)) return false;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      bool acknowledged = false;
      if (write_all(fd, *message)) {
        ::shutdown(fd, SHUT_WR);
        const auto answer = read_all(fd, 16, static_cast<int>(kHandOverLimit.count() * 1000));
        acknowledged = answer && *answer == "ok";
      }
      ::close(fd);
      return acknowledged;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void UnixSingleInstance::serve(int connection) {
  const auto bytes =
      read_all(connection, kLaunchPayloadHeaderBytes + kLaunchPayloadMaxBodyBytes, kReadLimitMs);
  std::optional<LaunchRequest> request;
  if (bytes) request = decode_launch_payload(*bytes);
  if (request) write_all(connection, "ok");
  ::close(connection);
  if (request && on_later_launch_) on_later_launch_(*request);
}

void UnixSingleInstance::release_and_remove() {
  if (lock_fd_ >= 0) ::unlink(lock_path_.c_str());
  release();
}

void UnixSingleInstance::release() {
  if (watch_ != 0) {
    g_source_remove(watch_);
    watch_ = 0;
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace orvex::gtk
