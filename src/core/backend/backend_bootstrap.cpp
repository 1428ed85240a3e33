#include "core/backend/backend_bootstrap.h"

#include "core/backend/backend_task.h"
#include "core/identity/identity.h"
#include "core/platform_rules/windows_paths.h"

namespace orvex {

BackendBootstrap::BackendBootstrap(const Folders& folders, Files& files, const Env& env, Processes& processes,
                                   WindowShell& shell)
    : folders_(folders), files_(files), env_(env), processes_(processes), shell_(shell) {}

std::optional<std::string> BackendBootstrap::script_path() const {
  const auto resources = folders_.resources();
  if (!resources || resources->empty()) return std::nullopt;
  // Joined piece by piece so that the path uses the platform's separator.
  std::string path = *resources;
  std::string_view relative = identity::kBootstrapScriptRelative;
  while (!relative.empty()) {
    const auto slash = relative.find('/');
    path = join_path(path, relative.substr(0, slash));
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
  }
  if (!files_.is_regular_file(path)) return std::nullopt;
  return path;
}

void BackendBootstrap::run_command() {
  auto script = script_path();
  if (!script) return;
  run_backend_bootstrap(*script);
}

void BackendBootstrap::enable_command() {
  run_enable_sequence();
}

void BackendBootstrap::run_backend_bootstrap(const std::string& script) {
  std::lock_guard lock(child_lock_);
  if (child_slot_broken_) return;
  try {
    if (child_) {
      const auto ended = child_->has_exited();
      // Still running: its console is open, and one is enough. A question
      // that fails counts as ended.
      if (ended && !*ended) return;
    }
    auto started = processes_.start(ProcessSpec{powershell_program(env_),
                                                {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", script},
                                                ConsoleMode::kNewConsole,
                                                false});
    // Replacing the slot releases the previous process's handles.
    child_ = std::move(started);
  } catch (...) {
    child_slot_broken_ = true;
    throw;
  }
}

void BackendBootstrap::run_enable_sequence() {
  const std::string schtasks = schtasks_program(env_);
  const std::string task(kBackendTaskName);
  const auto change = processes_.run(
      ProcessSpec{schtasks, {"/Change", "/TN", task, "/ENABLE"}, ConsoleMode::kNoWindow, false},
      kEnableStepWaitBound);
  const bool changed = change.started && change.exit_code == 0;
  processes_.run(ProcessSpec{powershell_program(env_),
                             {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                              std::string(kBatterySettingsCommand)},
                             ConsoleMode::kNoWindow,
                             false},
                 kEnableStepWaitBound);
  if (changed) {
    processes_.run(ProcessSpec{schtasks, {"/Run", "/TN", task}, ConsoleMode::kNoWindow, false},
                   kEnableStepWaitBound);
  } else if (auto kiosk = shell_.find_window("main")) {
    // Windows refuses the change for a task registered at the highest run
    // level unless the caller is an administrator; this is how the page learns.
    kiosk->evaluate_script(std::string(kTaskEnableFailedScript));
  }
}

}  // namespace orvex
