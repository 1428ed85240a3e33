// The process from start to end, the same on every platform: the fatal-error
// hook, the "launched" line, the single-instance check, the application and
// its event loop. The platform's main() builds the ports and calls this.
#pragma once

#include <memory>
#include <string_view>

#include "core/app/shell_app.h"
#include "core/ports/single_instance.h"
#include "core/ports/stop_requests.h"

namespace orvex {

struct ProcessFacilities {
  SingleInstance& single_instance;
  EventLoop& loop;
  // Where the platform has them; each ends the run with its own reason.
  StopRequests* stop_requests = nullptr;
};

inline constexpr std::string_view kBuildFailedMessage = "error while building the Orvex native app";
// The exit code when set-up cannot build the kiosk window.
inline constexpr int kBuildFailedExitCode = 1;

struct ProcessRun {
  // 0 for a launch handed to the running instance, otherwise what the event
  // loop ended with. A restart requested off the main thread gives
  // 2147483647 and leaves the restart to the caller.
  int exit_code = 0;
  // The application, null for a handed-over launch. Its threads are never
  // joined and hold references into it: the caller ends the process without
  // destroying it (std::_Exit) unless it has stopped those threads itself.
  std::unique_ptr<ShellApp> app;
};

ProcessRun run_shell_process(const ShellPlatform& platform, ProcessFacilities facilities,
                             const LaunchRequest& launch);

}  // namespace orvex
