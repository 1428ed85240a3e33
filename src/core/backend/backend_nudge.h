// Once per run, in the background: find out whether the backend's logon task
// is registered and switched on, start it when nothing has come up after
// about eight seconds, and otherwise tell the splash page that the task is
// switched off or missing, but only when nothing listens on the port (a
// backend that runs anyway is never reported missing). A port held by
// another user's program is not the backend listening. Every failure is
// silent.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/backend/port_holder_check.h"
#include "core/ports/clock.h"
#include "core/ports/env.h"
#include "core/ports/net.h"
#include "core/ports/processes.h"
#include "core/ports/window_shell.h"
#include "core/threads/spawner.h"

namespace orvex {

inline constexpr std::chrono::milliseconds kListeningCheckLimit{2'000};
inline constexpr std::chrono::milliseconds kListeningCheckPause{2'000};
inline constexpr int kListeningChecksBeforeRun = 4;
// A schtasks run that has not ended by then is given up on: a query without
// an answer reads as no answer at all (nothing is set or started), a "/Run"
// result is ignored anyway.
inline constexpr std::chrono::milliseconds kSchtasksWaitBound{60'000};

class BackendNudge {
 public:
  BackendNudge(Processes& processes, Net& net, PortHolderCheck& holders, Clock& clock, WindowShell& shell,
               const Env& env);

  // The whole nudge, blocking (runs on its own thread). With any backend
  // port but 3030 it does nothing at all.
  void run(std::uint16_t backend_port);

 private:
  bool listening();
  void evaluate_in_kiosk(std::string_view script);

  Processes& processes_;
  Net& net_;
  PortHolderCheck& holders_;
  Clock& clock_;
  WindowShell& shell_;
  const Env& env_;
};

// Set-up: the nudge on an unnamed thread of its own; a thread that cannot be
// started is the fatal error "failed to spawn thread".
void start_backend_nudge(BackendNudge& nudge, std::uint16_t backend_port, Spawner& spawner);

}  // namespace orvex
