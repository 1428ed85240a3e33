// Waits for the children the shell no longer watches (a hand-off to the
// desktop's opener, a program left running after its wait, a handle dropped
// while its program runs), so that none stays behind as a zombie. One thread,
// started with the first such child, sleeps until one of them ends (a pidfd
// per child; on kernels without pidfds it looks twice a second).
//
// Only the children handed in are waited for: the web engine's own
// processes belong to GLib, which waits for them itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace orvex::posix {

class ChildReaper {
 public:
  ChildReaper() = default;
  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Takes over a child of this process that nobody else will wait for.
  void adopt(pid_t pid);
  // Children taken over that have not ended yet.
  std::size_t waiting() const;

 private:
  struct Child {
    pid_t pid;
    int pidfd;  // -1 without pidfds
  };
  void run();
  void watch();
  void wake();
  // Waits for the children that have ended; true while any is left.
  bool reap_ended();

  mutable std::mutex mutex_;
  std::vector<Child> children_;
  bool stopping_ = false;
  int wake_fd_ = -1;
  std::thread thread_;
};

}  // namespace orvex::posix
