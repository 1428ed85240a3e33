// What the page can ask of the shell through command URLs: one method per
// action. The navigation decision chooses the thread each one runs on (see
// command_dispatch.h); implementations only do the work.
#pragma once

#include <optional>
#include <string>

namespace orvex {

class ShellCommands {
 public:
  virtual ~ShellCommands() = default;

  // "orvex-app:spotlight-open" (new thread).
  virtual void open_search_overlay() = 0;
  // "orvex-app:twitch-login" (new thread).
  virtual void open_login_window() = 0;
  // "orvex-app:restart": the "exited" line, then the restart (UI thread).
  virtual void restart_from_dashboard() = 0;

  // "orvex-home" with any unlisted argument: collapse into the bubble (UI thread).
  virtual void go_home() = 0;
  // "orvex-home:return": leave the bubble (UI thread).
  virtual void return_home() = 0;
  // "orvex-home:rdp-on"/"rdp-off", in two steps: the live switch at once on
  // the UI thread, then, on a new thread started after it, the stored
  // preference. The switch returns the value it had, so that a command whose
  // thread cannot start can put it back.
  virtual bool set_remote_desktop_switch(bool on) = 0;
  virtual void set_remote_desktop_hiding(bool on) = 0;
  // "orvex-home:gesture-on"/"gesture-off" (new thread).
  virtual void set_home_gesture(bool on) = 0;

  // "orvex-setup:enable-task" (new thread).
  virtual void enable_task() = 0;
  // "orvex-setup:run": the installer when its script exists (new thread).
  virtual void run_bootstrap() = 0;

  // "orvex-focus:type-start", "type-end", "guard-on"/"guard-off" (UI thread).
  virtual void start_typing() = 0;
  virtual void end_typing() = 0;
  virtual void set_game_state(bool running) = 0;

  // "orvex-update" with any argument: hands the run to the background
  // runtime and returns (UI thread).
  virtual void start_update() = 0;
  // "orvex-cursor" with any argument (UI thread).
  virtual void restore_pointer() = 0;

  // "orvex-display" verbs, each on the new thread the command started.
  virtual void display_auto() = 0;
  virtual void display_phone(bool now) = 0;
  // With a full-screen value it is stored before the screen is chosen.
  virtual void display_screen(const std::string& id, std::optional<bool> fullscreen) = 0;
  virtual void display_fullscreen(bool on) = 0;

  // "orvex-fullscreen:toggle" (UI thread).
  virtual void toggle_fullscreen() = 0;
};

}  // namespace orvex
