#include "core/bridge/kiosk_commands.h"

#include "core/bridge/fullscreen_toggle.h"
#include "core/bridge/home_bubble.h"
#include "core/bridge/placement_operations.h"
#include "core/log/log_sink.h"
#include "core/ports/window_shell.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"

namespace orvex {
namespace {

template <typename... Args>
void call(const std::function<void(Args...)>& operation, Args... args) {
  if (operation) operation(args...);
}

}  // namespace

KioskCommands::KioskCommands(ShellState& state, WindowShell& shell, LogSink& log, PrefsStore& prefs,
                             PlacementOperations& placement, HomeBubble& bubble, Operations operations)
    : state_(state),
      shell_(shell),
      log_(log),
      prefs_(prefs),
      placement_(placement),
      bubble_(bubble),
      operations_(std::move(operations)) {}

void KioskCommands::open_search_overlay() {
  call(operations_.open_search_overlay);
}
void KioskCommands::open_login_window() {
  call(operations_.open_login_window);
}

void KioskCommands::restart_from_dashboard() {
  log_.log_line(tag::kExited, "restart from the dashboard");
  shell_.restart();
}

void KioskCommands::go_home() {
  bubble_.go_home();
}
void KioskCommands::return_home() {
  bubble_.return_home();
}

bool KioskCommands::set_remote_desktop_switch(bool on) {
  return state_.hide_on_rdp_on.exchange(on);
}

void KioskCommands::set_remote_desktop_hiding(bool on) {
  // Nothing is hidden or shown here: the watchdog's next pass applies the switch.
  prefs_.update_prefs([on](DisplayPrefs& prefs) { prefs.hide_on_rdp = on; });
}

void KioskCommands::set_home_gesture(bool on) {
  call(operations_.set_home_gesture, on);
}
void KioskCommands::enable_task() {
  call(operations_.enable_task);
}
void KioskCommands::run_bootstrap() {
  call(operations_.run_bootstrap);
}
void KioskCommands::start_typing() {
  call(operations_.start_typing);
}
void KioskCommands::end_typing() {
  call(operations_.end_typing);
}
void KioskCommands::set_game_state(bool running) {
  call(operations_.set_game_state, running);
}
void KioskCommands::start_update() {
  call(operations_.start_update);
}
void KioskCommands::restore_pointer() {
  call(operations_.restore_pointer);
}

void KioskCommands::display_auto() {
  placement_.set_placement_mode(PlacementMode::kAuto, false);
}
void KioskCommands::display_phone(bool now) {
  placement_.set_placement_mode(PlacementMode::kPhone, now);
}

void KioskCommands::display_screen(const std::string& id, std::optional<bool> fullscreen) {
  if (fullscreen) {
    placement_.choose_screen_with_fullscreen(id, *fullscreen);
  } else {
    placement_.choose_screen(id);
  }
}

void KioskCommands::display_fullscreen(bool on) {
  placement_.set_full_screen(on);
}

void KioskCommands::toggle_fullscreen() {
  toggle_kiosk_fullscreen(shell_, placement_);
}

}  // namespace orvex
