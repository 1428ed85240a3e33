#include "core/app/process_entry.h"

#include <memory>

#include "core/app/launch.h"
#include "core/log/fatal_error.h"

namespace orvex {

ProcessRun run_shell_process(const ShellPlatform& platform, ProcessFacilities facilities,
                             const LaunchRequest& launch) {
  // First of all, so that every later failure on any thread reaches the log.
  install_fatal_error_hook(platform.log);
  // Before the single-instance check: a folded second launch still leaves
  // its own line (and no "exited" one).
  platform.log.log_line(tag::kLaunched, launched_message(launch.arguments));

  std::unique_ptr<ShellApp> app;
  const auto claim = facilities.single_instance.claim(launch, [&app](const LaunchRequest& later) {
    if (app) app->on_second_instance(later.arguments, later.working_folder);
  });
  if (claim == SingleInstance::Claim::kHandedOver) return {0, nullptr};

  app = std::make_unique<ShellApp>(platform, launch.arguments);
  ShellApp& shell_app = *app;
  if (facilities.stop_requests != nullptr) {
    facilities.stop_requests->watch([&shell_app](const std::string& reason) { shell_app.quit(reason); });
  }
  bool build_failed = false;
  const int code = facilities.loop.run(
      [&] {
        if (const auto error = shell_app.setup()) {
          build_failed = true;
          // The kiosk window is the shell; without it the run is over.
          report_failure(Failure{std::string(kBuildFailedMessage) + ": " + *error, std::nullopt});
          platform.shell.exit(kBuildFailedExitCode);
        }
      },
      [&] {
        // A run that never built its kiosk ends with its PANIC line only.
        if (!build_failed) shell_app.on_exit_event();
      });
  return {build_failed ? kBuildFailedExitCode : code, std::move(app)};
}

}  // namespace orvex
