// SIGTERM (the session ends, a service manager stops the shell), SIGINT
// (Ctrl+C) and SIGHUP (its terminal closed) as requests to end the shell.
// GLib's signal sources carry each signal into the main loop; nothing runs
// inside the signal handler itself.
#pragma once

#include <string>
#include <string_view>

#include "core/ports/stop_requests.h"

namespace orvex::gtk {

// "signal SIGTERM", and so on: the reason the "exited" line gives.
std::string stop_reason(int signal_number);

class UnixStopSignals final : public StopRequests {
 public:
  UnixStopSignals() = default;
  ~UnixStopSignals() override;
  UnixStopSignals(const UnixStopSignals&) = delete;
  UnixStopSignals& operator=(const UnixStopSignals&) = delete;

  // Call with the GLib main loop of the UI thread (the default context).
  void watch(std::function<void(const std::string& reason)> on_stop) override;

 private:
  std::function<void(const std::string&)> on_stop_;
  unsigned sources_[3] = {0, 0, 0};
};

}  // namespace orvex::gtk
