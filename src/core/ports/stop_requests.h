// Requests from outside the shell to end it, such as a POSIX signal when the
// session ends or the user presses Ctrl+C. The shell ends as for a quit, and
// its "exited" line names the request instead of "clean shutdown".
#pragma once

#include <functional>
#include <string>

namespace orvex {

class StopRequests {
 public:
  virtual ~StopRequests() = default;
  // From now on `on_stop` runs on the UI thread, inside the event loop, once
  // for each request, with the request's name ("signal SIGTERM"). Never from
  // a signal handler: the platform carries the request into the loop.
  virtual void watch(std::function<void(const std::string& reason)> on_stop) = 0;
};

}  // namespace orvex
