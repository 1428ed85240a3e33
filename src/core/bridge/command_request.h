// The command a shell command URL asks for, read from its scheme, argument
// and query, and the thread it runs on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class CommandThreads;
class ShellCommands;

// The eight schemes the kiosk treats as commands; every navigation to one of
// them is refused.
inline constexpr std::array<std::string_view, 8> kCommandSchemes = {
    "orvex-app",    "orvex-home",   "orvex-setup",   "orvex-focus",
    "orvex-update", "orvex-cursor", "orvex-display", "orvex-fullscreen",
};

bool is_command_scheme(std::string_view scheme);

enum class CommandAction : std::uint8_t {
  kNothing,  // an unlisted argument
  kOpenSearchOverlay,
  kOpenLoginWindow,
  kRestartFromDashboard,
  kGoHome,
  kReturnHome,
  kRemoteDesktopHiding,  // `on`
  kHomeGesture,          // `on`
  kEnableTask,
  kRunBootstrap,
  kStartTyping,
  kEndTyping,
  kGameState,  // `on`: a game runs
  kStartUpdate,
  kRestorePointer,
  kDisplay,  // `display_verb`, `display_query`: decided on the command's thread
  kToggleFullscreen,
};

struct CommandRequest {
  CommandAction action = CommandAction::kNothing;
  bool on = false;
  std::string display_verb;
  std::optional<std::string> display_query;

  friend bool operator==(const CommandRequest&, const CommandRequest&) = default;
};

// The request for a command scheme's argument (compared byte for byte, never
// decoded) and query (read only by "orvex-display"). Nothing for a scheme that
// is not a command scheme.
std::optional<CommandRequest> command_request(std::string_view scheme, std::string_view argument,
                                              const std::optional<std::string>& query);

// Whether the action waits on a process, the registry, a scheduled task or
// the preferences on disk, and so gets a thread of its own.
bool runs_on_new_thread(CommandAction action);

// The ShellCommands method the action calls ("display" for the display verbs,
// "nothing" for kNothing); for diagnostics.
std::string_view action_name(CommandAction action);

// Carries the request out: inline on the calling (UI) thread, or on a new
// thread of its own when the command threads let it through (a dropped
// command does nothing at all). The remote-desktop switch is set inline
// before its storing thread starts.
void dispatch_command(const CommandRequest& request, ShellCommands& commands, CommandThreads& threads);

}  // namespace orvex
