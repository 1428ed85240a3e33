#include "core/bridge/command_request.h"

#include <algorithm>

#include "core/bridge/command_threads.h"
#include "core/bridge/display_command.h"
#include "core/bridge/shell_commands.h"

namespace orvex {
namespace {

CommandRequest request(CommandAction action, bool on = false) {
  CommandRequest result;
  result.action = action;
  result.on = on;
  return result;
}

CommandRequest app_request(std::string_view argument) {
  if (argument == "spotlight-open") return request(CommandAction::kOpenSearchOverlay);
  if (argument == "twitch-login") return request(CommandAction::kOpenLoginWindow);
  if (argument == "restart") return request(CommandAction::kRestartFromDashboard);
  return request(CommandAction::kNothing);
}

CommandRequest home_request(std::string_view argument) {
  if (argument == "return") return request(CommandAction::kReturnHome);
  if (argument == "rdp-on") return request(CommandAction::kRemoteDesktopHiding, true);
  if (argument == "rdp-off") return request(CommandAction::kRemoteDesktopHiding, false);
  if (argument == "gesture-on") return request(CommandAction::kHomeGesture, true);
  if (argument == "gesture-off") return request(CommandAction::kHomeGesture, false);
  // Anything else, the empty argument of "orvex-home:" and of the authority
  // form "orvex-home://..." included, means go home.
  return request(CommandAction::kGoHome);
}

CommandRequest setup_request(std::string_view argument) {
  if (argument == "enable-task") return request(CommandAction::kEnableTask);
  if (argument == "run") return request(CommandAction::kRunBootstrap);
  return request(CommandAction::kNothing);
}

CommandRequest focus_request(std::string_view argument) {
  if (argument == "type-start") return request(CommandAction::kStartTyping);
  if (argument == "type-end") return request(CommandAction::kEndTyping);
  if (argument == "guard-on") return request(CommandAction::kGameState, true);
  if (argument == "guard-off") return request(CommandAction::kGameState, false);
  return request(CommandAction::kNothing);
}

void perform(const CommandRequest& request, ShellCommands& commands) {
  switch (request.action) {
    case CommandAction::kOpenSearchOverlay:
      commands.open_search_overlay();
      break;
    case CommandAction::kOpenLoginWindow:
      commands.open_login_window();
      break;
    case CommandAction::kRestartFromDashboard:
      commands.restart_from_dashboard();
      break;
    case CommandAction::kGoHome:
      commands.go_home();
      break;
    case CommandAction::kReturnHome:
      commands.return_home();
      break;
    case CommandAction::kRemoteDesktopHiding:
      commands.set_remote_desktop_hiding(request.on);
      break;
    case CommandAction::kHomeGesture:
      commands.set_home_gesture(request.on);
      break;
    case CommandAction::kEnableTask:
      commands.enable_task();
      break;
    case CommandAction::kRunBootstrap:
      commands.run_bootstrap();
      break;
    case CommandAction::kStartTyping:
      commands.start_typing();
      break;
    case CommandAction::kEndTyping:
      commands.end_typing();
      break;
    case CommandAction::kGameState:
      commands.set_game_state(request.on);
      break;
    case CommandAction::kStartUpdate:
      commands.start_update();
      break;
    case CommandAction::kRestorePointer:
      commands.restore_pointer();
      break;
    case CommandAction::kDisplay:
      run_display_call(display_call(request.display_verb, request.display_query), commands);
      break;
    case CommandAction::kToggleFullscreen:
      commands.toggle_fullscreen();
      break;
    case CommandAction::kNothing:
      break;
  }
}

}  // namespace

bool is_command_scheme(std::string_view scheme) {
  return std::find(kCommandSchemes.begin(), kCommandSchemes.end(), scheme) != kCommandSchemes.end();
}

std::optional<CommandRequest> command_request(std::string_view scheme, std::string_view argument,
                                              const std::optional<std::string>& query) {
  if (scheme == "orvex-app") return app_request(argument);
  if (scheme == "orvex-home") return home_request(argument);
  if (scheme == "orvex-setup") return setup_request(argument);
  if (scheme == "orvex-focus") return focus_request(argument);
  if (scheme == "orvex-update") return request(CommandAction::kStartUpdate);
  if (scheme == "orvex-cursor") return request(CommandAction::kRestorePointer);
  if (scheme == "orvex-display") {
    CommandRequest display = request(CommandAction::kDisplay);
    display.display_verb = std::string(argument);
    display.display_query = query;
    return display;
  }
  if (scheme == "orvex-fullscreen") {
    return request(argument == "toggle" ? CommandAction::kToggleFullscreen : CommandAction::kNothing);
  }
  return std::nullopt;
}

bool runs_on_new_thread(CommandAction action) {
  switch (action) {
    case CommandAction::kOpenSearchOverlay:
    case CommandAction::kOpenLoginWindow:
    case CommandAction::kRemoteDesktopHiding:
    case CommandAction::kHomeGesture:
    case CommandAction::kEnableTask:
    case CommandAction::kRunBootstrap:
    case CommandAction::kDisplay:
      return true;
    case CommandAction::kNothing:
    case CommandAction::kRestartFromDashboard:
    case CommandAction::kGoHome:
    case CommandAction::kReturnHome:
    case CommandAction::kStartTyping:
    case CommandAction::kEndTyping:
    case CommandAction::kGameState:
    case CommandAction::kStartUpdate:
    case CommandAction::kRestorePointer:
    case CommandAction::kToggleFullscreen:
      return false;
  }
  return false;
}

std::string_view action_name(CommandAction action) {
  switch (action) {
    case CommandAction::kNothing:
      return "nothing";
    case CommandAction::kOpenSearchOverlay:
      return "open_search_overlay";
    case CommandAction::kOpenLoginWindow:
      return "open_login_window";
    case CommandAction::kRestartFromDashboard:
      return "restart_from_dashboard";
    case CommandAction::kGoHome:
      return "go_home";
    case CommandAction::kReturnHome:
      return "return_home";
    case CommandAction::kRemoteDesktopHiding:
      return "set_remote_desktop_hiding";
    case CommandAction::kHomeGesture:
      return "set_home_gesture";
    case CommandAction::kEnableTask:
      return "enable_task";
    case CommandAction::kRunBootstrap:
      return "run_bootstrap";
    case CommandAction::kStartTyping:
      return "start_typing";
    case CommandAction::kEndTyping:
      return "end_typing";
    case CommandAction::kGameState:
      return "set_game_state";
    case CommandAction::kStartUpdate:
      return "start_update";
    case CommandAction::kRestorePointer:
      return "restore_pointer";
    case CommandAction::kDisplay:
      return "display";
    case CommandAction::kToggleFullscreen:
      return "toggle_fullscreen";
  }
  return "nothing";
}

void dispatch_command(const CommandRequest& request, ShellCommands& commands, CommandThreads& threads) {
  if (request.action == CommandAction::kNothing) return;
  if (!runs_on_new_thread(request.action)) {
    perform(request, commands);
    return;
  }
  // The watchdog reads the live switch; it changes before the slower save.
  // A dropped command changes nothing: the switch is set only once the
  // command is let through, and put back when its thread cannot start.
  std::function<void()> first;
  std::optional<bool> previous;
  if (request.action == CommandAction::kRemoteDesktopHiding) {
    first = [&commands, &previous, on = request.on] { previous = commands.set_remote_desktop_switch(on); };
  }
  if (!threads.start(
          request.action, [request, &commands] { perform(request, commands); }, first) &&
      previous) {
    commands.set_remote_desktop_switch(*previous);
  }
}

}  // namespace orvex
