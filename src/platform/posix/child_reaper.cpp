#include "platform/posix/child_reaper.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace orvex::posix {
namespace {

constexpr int kPollWithoutPidfdsMs = 500;

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)pid;
  return -1;
#endif
}

// True when the child has ended and was waited for (or is not ours any more).
bool reap(pid_t pid) {
  for (;;) {
    const pid_t result = ::waitpid(pid, nullptr, WNOHANG);
    if (result == pid) return true;
    if (result == 0) return false;
    if (errno == EINTR) continue;
    return true;  // ECHILD: someone else waited for it
  }
}

}  // namespace

ChildReaper::~ChildReaper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  reap_ended();
  for (const auto& child : children_) {
    if (child.pidfd >= 0) ::close(child.pidfd);
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void ChildReaper::adopt(pid_t pid) {
  if (reap(pid)) return;
  std::lock_guard lock(mutex_);
  try {
    if (wake_fd_ < 0) {
      wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (wake_fd_ < 0) return;
    }
    children_.push_back(Child{pid, open_pidfd(pid)});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  } catch (...) {
    // No memory or no thread: this child stays a zombie until the shell ends.
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

std::size_t ChildReaper::waiting() const {
  std::lock_guard lock(mutex_);
  return children_.size();
}

void ChildReaper::wake() {
  std::lock_guard lock(mutex_);
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

bool ChildReaper::reap_ended() {
  std::lock_guard lock(mutex_);
  std::erase_if(children_, [](const Child& child) {
    if (!reap(child.pid)) return false;
    if (child.pidfd >= 0) ::close(child.pidfd);
    return true;
  });
  return !children_.empty();
}

void ChildReaper::run() {
  ::pthread_setname_np(::pthread_self(), "orvex-reaper");
  try {
    watch();
  } catch (...) {
    // Out of memory: the children left are waited for at the next adoption
    // or when the reaper ends.
  }
}

void ChildReaper::watch() {
  std::vector<pollfd> fds;
  for (;;) {
    bool without_pidfd = false;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
      for (const auto& child : children_) {
        if (child.pidfd >= 0) {
          fds.push_back(pollfd{child.pidfd, POLLIN, 0});
        } else {
          without_pidfd = true;
        }
      }
    }
    const int ready = ::poll(fds.data(), fds.size(), without_pidfd ? kPollWithoutPidfdsMs : -1);
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = ::read(wake_fd_, &count, sizeof count);
    }
    reap_ended();
  }
}

}  // namespace orvex::posix
