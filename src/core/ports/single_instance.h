// One shell per user session: the first launch claims the instance, every
// later launch hands its arguments and working folder to it and ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvex {

struct LaunchRequest {
  std::vector<std::string> arguments;  // without the program name
  std::string working_folder;
};

class SingleInstance {
 public:
  enum class Claim { kFirst, kHandedOver };

  virtual ~SingleInstance() = default;

  // kFirst: this process is the instance; from the time the event loop runs,
  // on_later_launch is called on the UI thread for each later launch.
  // kHandedOver: another process is the instance and has received `self`;
  // the caller ends with exit code 0 without building any window.
  virtual Claim claim(const LaunchRequest& self,
                      std::function<void(const LaunchRequest&)> on_later_launch) = 0;
};

// The window shell's event loop on the main thread.
class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Runs `ready` once on the main thread when the shell is ready for windows,
  // then loops until the shell exits; `on_exit` runs for the final exit
  // event. Returns the exit code the loop ended with.
  virtual int run(std::function<void()> ready, std::function<void()> on_exit) = 0;
};

}  // namespace orvex
