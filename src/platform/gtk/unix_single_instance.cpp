#include "platform/gtk/unix_single_instance.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app/launch_payload.h"

namespace orvex::gtk {

struct UnixSingleInstance::Delivery {
  // Both only touched on the main loop's thread.
  bool live = true;
  std::function<void(const LaunchRequest&)> on_later_launch;
};

namespace {

using Clock = std::chrono::steady_clock;

// A later launch gives the instance this long to start listening (it may be
// between taking the lock and binding) and to acknowledge.
constexpr auto kHandOverLimit = std::chrono::seconds(5);
constexpr std::size_t kMaxLaunchBytes = kLaunchPayloadHeaderBytes + kLaunchPayloadMaxBodyBytes;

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
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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

// A launch on its way to the main loop.
struct Posted {
  std::shared_ptr<UnixSingleInstance::Delivery> delivery;
  LaunchRequest request;
};

// One later launch being read.
struct Reader {
  int fd;
  Clock::time_point deadline;
  std::string data;
};

enum class ReadState { kMore, kDone, kFailed };

// Reads what the connection holds now without waiting.
ReadState read_some(Reader& reader) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(reader.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? ReadState::kMore : ReadState::kFailed;
    if (n == 0) return ReadState::kDone;
    reader.data.append(buffer, static_cast<std::size_t>(n));
    if (reader.data.size() > kMaxLaunchBytes) return ReadState::kFailed;
  }
}

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

RuntimeFolder private_folder(const std::string& path, uid_t user) {
  const auto refuse = [&path](const std::string& why) {
    return RuntimeFolder{std::nullopt, "the single-instance folder " + path + " is not used: " + why +
                                           "; this launch runs without the single-instance check"};
  };
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return refuse(std::string("it cannot be created (") + std::strerror(errno) + ")");
  }
  // Never through a link: whoever could plant one could point it anywhere.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return refuse(std::string("it cannot be read (") + std::strerror(errno) + ")");
  if (S_ISLNK(info.st_mode)) return refuse("it is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return refuse("it is not a folder");
  if (info.st_uid != user) return refuse("it belongs to user " + std::to_string(info.st_uid));
  if ((info.st_mode & 077) != 0)
    return refuse("other users may use it (mode " + octal_mode(info.st_mode) + ")");
  return RuntimeFolder{path, ""};
}

RuntimeFolder runtime_folder() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value != nullptr && value[0] == '/') {
    return RuntimeFolder{value, ""};
  }
  const char* tmp = std::getenv("TMPDIR");
  return private_folder(
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/orvex-" + std::to_string(::getuid()),
      ::getuid());
}

UnixSingleInstance::UnixSingleInstance(std::string folder, std::string identifier,
                                       std::chrono::milliseconds read_limit)
    : socket_path_(folder.empty() ? "" : folder + "/" + identifier + ".sock"),
      lock_path_(folder.empty() ? "" : folder + "/" + identifier + ".lock"),
      read_limit_(read_limit) {}

UnixSingleInstance::~UnixSingleInstance() {
  release();
}

SingleInstance::Claim UnixSingleInstance::claim(const LaunchRequest& self,
                                                std::function<void(const LaunchRequest&)> on_later_launch) {
  if (lock_path_.empty()) return Claim::kFirst;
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
  delivery_ = std::make_shared<Delivery>();
  delivery_->on_later_launch = std::move(on_later_launch);
  sockaddr_un address;
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listen_fd_ >= 0 && stop_fd_ >= 0 && socket_address(socket_path_, address) &&
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(listen_fd_, 8) == 0) {
    ::chmod(socket_path_.c_str(), 0600);
    try {
      reader_ = std::thread([this] { read_launches(); });
      return Claim::kFirst;
    } catch (...) {
      // No thread: later launches find no one listening and start alone.
    }
    ::unlink(socket_path_.c_str());
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
  listen_fd_ = stop_fd_ = -1;
  return Claim::kFirst;
}

bool UnixSingleInstance::hand_over(const LaunchRequest& self) {
  const auto message = encode_launch_payload(self);
  if (!message) return false;
  const auto deadline = Clock::now() + kHandOverLimit;
  sockaddr_un address;
  if (!socket_address(socket_path_, address)) return false;
  while (Clock::now() < deadline) {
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

void UnixSingleInstance::read_launches() {
  ::pthread_setname_np(::pthread_self(), "orvex-instance");
  std::vector<Reader> readers;
  std::vector<pollfd> fds;
  const auto finish = [](Reader& reader, std::optional<LaunchRequest> request,
                         const std::shared_ptr<Delivery>& delivery) {
    if (request) {
      ::send(reader.fd, "ok", 2, MSG_NOSIGNAL | MSG_DONTWAIT);
      auto* posted = new Posted{delivery, std::move(*request)};
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            const auto* launch = static_cast<Posted*>(data);
            if (launch->delivery->live && launch->delivery->on_later_launch) {
              launch->delivery->on_later_launch(launch->request);
            }
            return G_SOURCE_REMOVE;
          },
          posted, [](gpointer data) { delete static_cast<Posted*>(data); });
    }
    ::close(reader.fd);
    reader.fd = -1;
  };
  try {
    for (;;) {
      fds.assign({pollfd{stop_fd_, POLLIN, 0}});
      if (readers.size() < kMaxReaders) fds.push_back(pollfd{listen_fd_, POLLIN, 0});
      const std::size_t first_reader = fds.size();
      auto timeout = std::chrono::milliseconds(-1);
      const auto now = Clock::now();
      for (const auto& reader : readers) {
        fds.push_back(pollfd{reader.fd, POLLIN, 0});
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::ceil<std::chrono::milliseconds>(reader.deadline - now));
        if (timeout.count() < 0 || left < timeout) timeout = left;
      }
      if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) break;
      for (std::size_t i = first_reader; i < fds.size(); ++i) {
        Reader& reader = readers[i - first_reader];
        if (fds[i].revents == 0) continue;
        switch (read_some(reader)) {
          case ReadState::kMore:
            break;
          case ReadState::kDone:
            finish(reader, decode_launch_payload(reader.data), delivery_);
            break;
          case ReadState::kFailed:
            finish(reader, std::nullopt, delivery_);
            break;
        }
      }
      const auto after = Clock::now();
      for (auto& reader : readers) {
        if (reader.fd >= 0 && after >= reader.deadline) finish(reader, std::nullopt, delivery_);
      }
      std::erase_if(readers, [](const Reader& reader) { return reader.fd < 0; });
      if (first_reader == 2 && fds[1].revents != 0) {
        const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) readers.push_back(Reader{connection, Clock::now() + read_limit_, {}});
      }
    }
  } catch (...) {
    // Out of memory: no more later launches are read.
  }
  for (auto& reader : readers) {
    if (reader.fd >= 0) ::close(reader.fd);
  }
}

void UnixSingleInstance::release_and_remove() {
  if (lock_fd_ >= 0) ::unlink(lock_path_.c_str());
  release();
}

void UnixSingleInstance::release() {
  if (reader_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
    reader_.join();
  }
  if (delivery_) delivery_->live = false;
  if (stop_fd_ >= 0) {
    ::close(stop_fd_);
    stop_fd_ = -1;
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
