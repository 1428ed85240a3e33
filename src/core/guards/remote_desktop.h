// Hiding the kiosk while the computer is used over a remote-desktop
// connection. The page switches it (a bridge command); the display watchdog applies the rule on
// each of its passes; start-up applies it once before the watchdog starts.
#pragma once

#include "core/ports/desktop.h"
#include "core/ports/window_shell.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"

namespace orvex {

class RemoteDesktopHiding {
 public:
  RemoteDesktopHiding(ShellState& state, PrefsStore& prefs, Desktop& desktop, WindowShell& shell);

  // Start-up: the switch from the settings file; when it is on and the
  // session is remote, `hidden_for_remote` is set and (only by its first
  // setter) the kiosk is hidden.
  void hide_at_startup();

 private:
  ShellState& state_;
  PrefsStore& prefs_;
  Desktop& desktop_;
  WindowShell& shell_;
};

}  // namespace orvex
