// The splash page's two buttons: "orvex-setup:run" runs the backend's
// bootstrap script in a console the user can watch (nothing installs
// unattended), and "orvex-setup:enable-task" switches the backend's logon task
// back on, lets it run on battery power and starts it. Nothing here is logged.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/ports/env.h"
#include "core/ports/files.h"
#include "core/ports/folders.h"
#include "core/ports/processes.h"
#include "core/ports/window_shell.h"

namespace orvex {

// The PowerShell command that lets the task start and keep running on battery.
inline constexpr std::string_view kBatterySettingsCommand =
    "$t = Get-ScheduledTask -TaskName 'Orvex Edge Widget' -ErrorAction Stop; "
    "$t.Settings.DisallowStartIfOnBatteries = $false; $t.Settings.StopIfGoingOnBatteries = $false; "
    "Set-ScheduledTask -InputObject $t | Out-Null";

// Each step of the enable sequence waits at most this long; a step that has
// not ended by then counts as not having succeeded.
inline constexpr std::chrono::milliseconds kEnableStepWaitBound{60'000};

class BackendBootstrap {
 public:
  BackendBootstrap(const Folders& folders, Files& files, const Env& env, Processes& processes,
                   WindowShell& shell);

  // "<resources>/windows/orvex-bootstrap.ps1" when it names an existing
  // regular file; nothing otherwise.
  std::optional<std::string> script_path() const;
  // The value of `__ORVEX_SETUP_AVAILABLE__`.
  bool setup_available() const { return script_path().has_value(); }

  // "orvex-setup:run": when the script is there, the bootstrap. Blocking:
  // the command dispatcher already runs it on a thread of its own (a second
  // thread here would escape the dispatcher's bound on command threads).
  void run_command();
  // "orvex-setup:enable-task": the enable sequence, blocking like run_command.
  // Presses are not merged.
  void enable_command();

  void run_backend_bootstrap(const std::string& script);
  void run_enable_sequence();

 private:
  const Folders& folders_;
  Files& files_;
  const Env& env_;
  Processes& processes_;
  WindowShell& shell_;

  // BOOTSTRAP_CHILD: the console started last, so that a second press never
  // opens a second console while the first is still open.
  std::mutex child_lock_;
  std::unique_ptr<ChildProcess> child_;
  // Set when a holder of the lock failed half-way; the slot is not trusted
  // afterwards and later presses do nothing.
  bool child_slot_broken_ = false;
};

}  // namespace orvex
