// Keeps a running game focused while the kiosk on the touch screen is used.
// The page says when a game runs ("guard-on"/"guard-off") and when it needs
// the keyboard ("type-start"/"type-end"); while a game is in front and nobody
// types, the kiosk and all its child windows are non-activating and a focus
// the kiosk gets anyway is handed straight back.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/guards/guard_pass.h"
#include "core/log/log_sink.h"
#include "core/ports/clock.h"
#include "core/ports/desktop.h"
#include "core/ports/window_shell.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"

namespace orvex {

inline constexpr std::string_view kGameDetectedGuarding =
    "game detected: keeping it focused while Orvex is touched";
inline constexpr std::string_view kGameDetectedSwitchOff =
    "game detected: Keep games focused is off in the tray, so taps on Orvex take the focus";
inline constexpr std::string_view kGameClosed = "game closed";

class FocusGuard {
 public:
  // The kiosk handle is read from the state (published before the thread
  // starts); without one the style and focus operations do nothing.
  FocusGuard(ShellState& state, Desktop& desktop, WindowShell& shell, PrefsStore& prefs, LogSink& log);

  // "guard-on" (true) and "guard-off" (false).
  void game_state(bool in_front);
  // "type-start": the guard steps aside and the kiosk takes the keyboard.
  void start_typing();
  // "type-end": the guard resumes and the game gets the foreground back.
  void end_typing();
  // The kiosk's focus-gained event.
  void hand_back_focus();
  // For the kiosk window's focus handler: acts on focus gained only.
  void on_kiosk_focus_changed(bool focused) {
    if (focused) hand_back_focus();
  }

  // Sets or clears the non-activating style on the kiosk and every child
  // window of it, writing a style only when it changes.
  void set_non_activating(bool on);

  // One pass of the guard thread, without its sleep. Only the guard thread
  // calls it (it keeps the pass counter and the previous foreground window).
  GuardPass pass();
  // The thread body: a pass every interval; while the switch is off or the
  // kiosk is hidden it waits for the guards' bell instead; until the kiosk is gone.
  void run(Clock& clock);

  // The tray item: the switch changes at once, is saved as "focus_guard", and
  // the kiosk's style follows at once.
  void switch_from_tray(bool on);

 private:
  bool guarding() const;

  ShellState& state_;
  Desktop& desktop_;
  WindowShell& shell_;
  PrefsStore& prefs_;
  LogSink& log_;
  // Guard thread only.
  std::uint8_t pass_counter_ = 0;
  NativeHandle previous_foreground_ = 0;
};

}  // namespace orvex
