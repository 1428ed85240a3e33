// One shell per user session on Linux: the running instance holds an
// exclusive lock on "<identifier>.lock" in the user's runtime folder for its
// whole life and listens on the Unix socket "<identifier>.sock" beside it. A
// later launch that cannot take the lock connects, sends its working folder
// and arguments, waits for the instance's acknowledgement and ends.
//
// The instance reads later launches on a thread of its own, each within a
// time and size bound and a few at a time, and posts each launch read to the
// GLib main loop: a local process that connects and sends nothing holds up
// no one but itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ports/single_instance.h"

namespace orvex::gtk {

// A later launch sends its working folder and arguments as the core's launch
// payload (core/app/launch_payload.h) and waits for "ok".
class UnixSingleInstance final : public SingleInstance {
 public:
  // How long the instance waits for one later launch to send everything.
  static constexpr std::chrono::milliseconds kReadLimit{2000};
  // Later launches read at the same time; more wait in the socket's queue.
  static constexpr std::size_t kMaxReaders = 8;

  // `folder`: the user's runtime folder (see runtime_folder); empty when
  // there is none to trust, and then every launch runs without a claim.
  // `identifier` names the lock and the socket.
  UnixSingleInstance(std::string folder, std::string identifier,
                     std::chrono::milliseconds read_limit = kReadLimit);
  ~UnixSingleInstance() override;
  UnixSingleInstance(const UnixSingleInstance&) = delete;
  UnixSingleInstance& operator=(const UnixSingleInstance&) = delete;

  // Where a launch read on the reader thread goes (shared with the launches
  // posted to the main loop, which may outlive a released claim).
  struct Delivery;

  // Call with a GLib main loop: the later launches arrive through its default
  // context, on the thread that runs it.
  Claim claim(const LaunchRequest& self, std::function<void(const LaunchRequest&)> on_later_launch) override;

  // Gives the claim up (for a restart): the socket goes and the lock is freed;
  // launches read but not yet delivered are dropped. On the main loop's thread.
  void release();
  // Gives the claim up at the end of the run and leaves no file behind: the
  // lock file is removed while still locked (see claim()).
  void release_and_remove();

  const std::string& socket_path() const { return socket_path_; }

 private:
  bool hand_over(const LaunchRequest& self);
  void read_launches();

  std::string socket_path_;
  std::string lock_path_;
  std::chrono::milliseconds read_limit_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::thread reader_;
  std::shared_ptr<Delivery> delivery_;
};

// The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is an
// absolute path; otherwise "<temporary folder>/orvex-<uid>", created with mode
// 0700 and used only when it is a real folder (not a link) of this user that
// no one else may enter. `refusal` says why a folder was not used.
struct RuntimeFolder {
  std::optional<std::string> path;
  std::string refusal;
};
RuntimeFolder runtime_folder();
// The same check for a given folder and user.
RuntimeFolder private_folder(const std::string& path, uid_t user);

}  // namespace orvex::gtk
