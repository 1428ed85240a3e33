// The kiosk's ShellCommands: the bridge's own actions (home bubble,
// full-screen toggle, restart, the remote-desktop switch and its stored
// preference, the display verbs through the placement operations) and, for
// the actions other parts own, the operation each part hands in. An action
// whose operation has not been handed in does nothing.
#pragma once

#include <functional>

#include "core/bridge/shell_commands.h"

namespace orvex {

class HomeBubble;
class LogSink;
class PlacementOperations;
class PrefsStore;
class WindowShell;
struct ShellState;

class KioskCommands final : public ShellCommands {
 public:
  struct Operations {
    std::function<void()> open_search_overlay;
    std::function<void()> open_login_window;
    std::function<void(bool on)> set_home_gesture;
    std::function<void()> enable_task;
    std::function<void()> run_bootstrap;
    std::function<void()> start_typing;
    std::function<void()> end_typing;
    std::function<void(bool running)> set_game_state;
    std::function<void()> start_update;
    std::function<void()> restore_pointer;
  };

  KioskCommands(ShellState& state, WindowShell& shell, LogSink& log, PrefsStore& prefs,
                PlacementOperations& placement, HomeBubble& bubble, Operations operations);

  void open_search_overlay() override;
  void open_login_window() override;
  void restart_from_dashboard() override;
  void go_home() override;
  void return_home() override;
  bool set_remote_desktop_switch(bool on) override;
  void set_remote_desktop_hiding(bool on) override;
  void set_home_gesture(bool on) override;
  void enable_task() override;
  void run_bootstrap() override;
  void start_typing() override;
  void end_typing() override;
  void set_game_state(bool running) override;
  void start_update() override;
  void restore_pointer() override;
  void display_auto() override;
  void display_phone(bool now) override;
  void display_screen(const std::string& id, std::optional<bool> fullscreen) override;
  void display_fullscreen(bool on) override;
  void toggle_fullscreen() override;

 private:
  ShellState& state_;
  WindowShell& shell_;
  LogSink& log_;
  PrefsStore& prefs_;
  PlacementOperations& placement_;
  HomeBubble& bubble_;
  Operations operations_;
};

}  // namespace orvex
