// One shell per user session on Linux: the running instance holds an
// exclusive lock on "<identifier>.lock" in the user's runtime folder for its
// whole life and listens on the Unix socket "<identifier>.sock" beside it. A
// later launch that cannot take the lock connects, sends its working folder
// and arguments, waits for the instance's acknowledgement and ends.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/single_instance.h"

namespace orvex::gtk {

// A later launch sends its working folder and arguments as the core's launch
// payload (core/app/launch_payload.h) and waits for "ok".
class UnixSingleInstance final : public SingleInstance {
 public:
  // `folder`: the user's runtime folder ($XDG_RUNTIME_DIR); `identifier`
  // names the lock and the socket.
  UnixSingleInstance(std::string folder, std::string identifier);
  ~UnixSingleInstance() override;

  // Call with a GLib main loop: the later launches are read by a watch on it.
  Claim claim(const LaunchRequest& self, std::function<void(const LaunchRequest&)> on_later_launch) override;

  // Gives the claim up (for a restart): the socket goes and the lock is freed.
  void release();
  // Gives the claim up at the end of the run and leaves no file behind: the
  // lock file is removed while still locked (see claim()).
  void release_and_remove();

  const std::string& socket_path() const { return socket_path_; }

  // Reads one launch from an accepted connection and acknowledges it.
  void serve(int connection);

 private:
  bool hand_over(const LaunchRequest& self);

  std::string socket_path_;
  std::string lock_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_ = 0;
  std::function<void(const LaunchRequest&)> on_later_launch_;
};

// $XDG_RUNTIME_DIR when it is an absolute path, else a folder of the user's
// own below the temporary folder (created with mode 0700).
std::string runtime_folder();

}  // namespace orvex::gtk
