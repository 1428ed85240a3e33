// The shell put together: every part built once over the platform's ports,
// the one-time set-up in its fixed order, the second-instance callback, the
// run-event callback, restart and quit. The platform's entry point owns one
// ShellApp for the life of the process.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/engine_update_restart.h"
#include "core/autostart/registry_sign_in_entry.h"
#include "core/aux_windows/login_window.h"
#include "core/aux_windows/search_overlay.h"
#include "core/backend/backend_bootstrap.h"
#include "core/backend/backend_nudge.h"
#include "core/bridge/command_threads.h"
#include "core/bridge/hand_off_limit.h"
#include "core/bridge/home_bubble.h"
#include "core/bridge/kiosk_commands.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/bridge/kiosk_placement_operations.h"
#include "core/bridge/page_load_hook.h"
#include "core/gpu/render_gpu.h"
#include "core/guards/cursor_guard.h"
#include "core/guards/edge_swipe.h"
#include "core/guards/focus_guard.h"
#include "core/guards/remote_desktop.h"
#include "core/log/crash_log.h"
#include "core/log/rate_limited_log.h"
#include "core/placement/kiosk_placement.h"
#include "core/placement/last_placement_message.h"
#include "core/placement/live_display_choice.h"
#include "core/ports/clock.h"
#include "core/ports/copy_location.h"
#include "core/ports/desktop.h"
#include "core/ports/display_changes.h"
#include "core/ports/env.h"
#include "core/ports/files.h"
#include "core/ports/folders.h"
#include "core/ports/http.h"
#include "core/ports/idna.h"
#include "core/ports/net.h"
#include "core/ports/opener.h"
#include "core/ports/processes.h"
#include "core/ports/screens.h"
#include "core/ports/tray.h"
#include "core/ports/window_shell.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"
#include "core/threads/spawner.h"
#include "core/tray/tray_actions.h"
#include "core/tray/tray_menu_handler.h"
#include "core/update/update_runner.h"
#include "core/watchdog/display_watchdog.h"

namespace orvex {

// Everything the shell asks of its platform.
struct ShellPlatform {
  Env& env;
  Folders& folders;
  Clock& clock;
  Files& files;
  WindowShell& shell;
  Screens& screens;
  Desktop& desktop;
  Processes& processes;
  Net& net;
  Opener& opener;
  Tray& tray;
  SignInEntry& sign_in_entry;
  Spawner& spawner;
  CrashLog& log;
  std::ostream& errors;
  // Converts internationalised host names; may be null.
  const Idna* idna = nullptr;
  // The updater's HTTP client; null where the shell does not update itself.
  Http* http = nullptr;
  update::Installer* installer = nullptr;
  update::UpdateMode update_mode = update::UpdateMode::kUnavailable;
  // Where the running copy lies; with it, a copy others could replace is
  // never written into the sign-in entry.
  CopyLocation* copy_location = nullptr;
  // The platform's display-change notices; null: the watchdog polls alone.
  DisplayChanges* display_changes = nullptr;
};

class ShellApp final : private TrayActions {
 public:
  ShellApp(ShellPlatform platform, std::vector<std::string> arguments);
  ~ShellApp() override;
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  // The one-time set-up, on the main thread once the window shell is ready.
  // Returns the error text when the kiosk window cannot be built (fatal).
  std::optional<std::string> setup();

  // A newer launch handed over its arguments (on the main thread).
  void on_second_instance(const std::vector<std::string>& arguments, const std::string& working_folder);
  // The final exit event of the event loop.
  void on_exit_event();
  // Writes the "exited" line with the reason, then restarts the process.
  void restart(const std::string& reason);
  void quit();
  // A quit asked for from outside (a signal): the "exited" line gives the
  // reason instead of "clean shutdown".
  void quit(const std::string& reason);

  ShellState& state() { return state_; }
  KioskPlacement& placement() { return placement_; }
  DisplayWatchdog* watchdog() { return watchdog_.get(); }
  CursorGuard& cursor_guard() { return cursor_guard_; }
  FocusGuard& focus_guard() { return focus_guard_; }
  const RenderGpu& render_gpu() const { return render_gpu_; }
  TrayMenuHandler* tray_handler() { return tray_handler_.get(); }

 private:
  // TrayActions.
  void show_by_hand() override;
  void set_placement_mode(PlacementMode mode, bool now) override;
  void set_full_screen(bool value) override;
  void choose_screen(const std::string& key) override;
  void set_cursor_guard(bool on) override;
  void set_focus_guard(bool on) override;

  void sync_sign_in_entry();
  // The dashboard did not load: the splash waits for the backend and hands
  // over again.
  void back_to_splash(const std::string& url);
  void deliver_display_notice(const nlohmann::json& payload);
  // The newer web engine: a thread waits for the kiosk to be out of use,
  // then restarts the shell.
  void engine_updated();
  bool kiosk_in_use();
  update::Updater::Built build_updater(Http& http);

  ShellPlatform platform_;
  std::vector<std::string> arguments_;
  ShellState state_;
  // The sign-in entry is written after every placement change, which a page
  // can ask for in a loop: the same failure is logged once a minute.
  RateLimitedLog sign_in_log_;
  PrefsStore prefs_;
  LiveDisplayChoice live_;
  LastPlacementMessage last_message_;
  RenderGpu render_gpu_;
  KioskPlacement placement_;
  KioskPlacementOperations placement_operations_;
  HomeBubble home_bubble_;
  CursorGuard cursor_guard_;
  FocusGuard focus_guard_;
  RemoteDesktopHiding remote_desktop_;
  EdgeSwipe edge_swipe_;
  BackendBootstrap bootstrap_;
  PortHolderCheck port_holders_;
  BackendNudge nudge_;
  SearchOverlay search_overlay_;
  LoginWindow login_window_;
  update::UpdateRunner updates_;
  KioskCommands commands_;
  HandOffLimit hand_offs_;
  CommandThreads command_threads_;
  KioskNavigation navigation_;
  PageLoadHook page_load_hook_;
  std::unique_ptr<DisplayWatchdog> watchdog_;
  std::shared_ptr<TrayMenuHandler> tray_handler_;
  // Touched by the waiting thread only, once it runs (the UI thread only
  // starts it).
  EngineUpdateRestart engine_update_;
  // Written and read on the UI thread only.
  std::optional<std::string> quit_reason_;
  bool dashboard_logged_ = false;
};

}  // namespace orvex
