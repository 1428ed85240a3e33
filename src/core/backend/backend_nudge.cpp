#include "core/backend/backend_nudge.h"

#include <string>

#include "core/backend/backend_task.h"
#include "core/backend/task_query_text.h"
#include "core/platform_rules/windows_paths.h"
#include "core/state/shell_state.h"

namespace orvex {

BackendNudge::BackendNudge(Processes& processes, Net& net, PortHolderCheck& holders, Clock& clock,
                           WindowShell& shell, const Env& env)
    : processes_(processes), net_(net), holders_(holders), clock_(clock), shell_(shell), env_(env) {}

bool BackendNudge::listening() {
  return net_.loopback_listening(kDefaultBackendPort, kListeningCheckLimit) &&
         holders_.held_by_this_user(kDefaultBackendPort);
}

void BackendNudge::evaluate_in_kiosk(std::string_view script) {
  if (auto kiosk = shell_.find_window("main")) kiosk->evaluate_script(std::string(script));
}

void BackendNudge::run(std::uint16_t backend_port) {
  // The task starts the backend on 3030; with another port the backend is
  // someone else's affair.
  if (backend_port != kDefaultBackendPort) return;

  const std::string schtasks = schtasks_program(env_);
  const auto query = processes_.run(
      ProcessSpec{
          schtasks, {"/Query", "/TN", std::string(kBackendTaskName), "/XML"}, ConsoleMode::kNoWindow, true},
      kSchtasksWaitBound);
  if (query.started && !query.exit_code) return;  // never answered
  if (!query.started || *query.exit_code != 0) {
    if (!listening()) evaluate_in_kiosk(kBackendAbsentScript);
    return;
  }
  if (task_switched_off(decode_task_output(query.output))) {
    if (!listening()) evaluate_in_kiosk(kTaskDisabledScript);
    return;
  }
  for (int check = 0; check < kListeningChecksBeforeRun; ++check) {
    if (listening()) return;
    clock_.sleep_for(kListeningCheckPause);
  }
  processes_.run(
      ProcessSpec{schtasks, {"/Run", "/TN", std::string(kBackendTaskName)}, ConsoleMode::kNoWindow, false},
      kSchtasksWaitBound);
}

void start_backend_nudge(BackendNudge& nudge, std::uint16_t backend_port, Spawner& spawner) {
  spawner.spawn_or_fail("", [&nudge, backend_port] { nudge.run(backend_port); });
}

}  // namespace orvex
