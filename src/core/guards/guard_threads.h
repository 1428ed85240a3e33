// Starting the two guard threads during set-up, after the kiosk window exists:
// the switch is read afresh from the settings file, the kiosk's native handle
// is published, and the thread starts through the spawner, which starts a
// failed guard again.
#pragma once

#include "core/guards/cursor_guard.h"
#include "core/guards/focus_guard.h"
#include "core/log/log_sink.h"
#include "core/ports/clock.h"
#include "core/ports/window_shell.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"
#include "core/threads/spawner.h"

namespace orvex {

struct GuardStartContext {
  ShellState& state;
  const PrefsStore& prefs;
  WindowShell& shell;
  Spawner& spawner;
  LogSink& log;
  Clock& clock;
};

// True when the thread runs. Without the kiosk's native handle no thread is
// started and nothing is logged; a thread that cannot be started is logged
// under "thread" and the shell goes on without it.
bool start_cursor_guard(CursorGuard& guard, const GuardStartContext& context);
bool start_focus_guard(FocusGuard& guard, const GuardStartContext& context);

}  // namespace orvex
