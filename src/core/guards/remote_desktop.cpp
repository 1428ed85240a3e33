#include "core/guards/remote_desktop.h"

namespace orvex {

RemoteDesktopHiding::RemoteDesktopHiding(ShellState& state, PrefsStore& prefs, Desktop& desktop,
                                         WindowShell& shell)
    : state_(state), prefs_(prefs), desktop_(desktop), shell_(shell) {}

void RemoteDesktopHiding::hide_at_startup() {
  state_.hide_on_rdp_on.store(prefs_.load().hide_on_rdp);
  if (!state_.hide_on_rdp_on.load() || !desktop_.is_remote_session()) return;
  if (state_.hidden_for_remote.exchange(true)) return;
  if (auto kiosk = shell_.find_window("main")) kiosk->hide();
}

}  // namespace orvex
