// Where the kiosk window goes and in which form, and the operations by which
// the user changes that: placing the kiosk, the placement mode, full screen,
// choosing a screen, showing it by hand, finding a renumbered saved screen
// again, the start summary and the display notice.
//
// Every operation may run on any thread (the tray's handler on the UI thread,
// a thread per page command, the watchdog). Window operations are asked of the
// window directly; the window shell carries them out on the UI thread in the
// order asked, so nothing here waits for the UI thread. No lock is held while
// a window operation is asked or a hook runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/log/log_sink.h"
#include "core/placement/last_placement_message.h"
#include "core/placement/live_display_choice.h"
#include "core/placement/placement_target.h"
#include "core/ports/screens.h"
#include "core/ports/window.h"
#include "core/ports/window_shell.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"

namespace orvex {

inline constexpr std::string_view kKioskLabel = "main";

// Everything placement reads or changes; all of it outlives the placement.
struct PlacementPorts {
  WindowShell& shell;
  Screens& screens;
  PrefsStore& prefs;
  LiveDisplayChoice& live;
  ShellState& state;
  LogSink& log;
  LastPlacementMessage& last_message;
};

// What other parts of the shell provide. Any of them may be empty (then that
// step is skipped). They are set before any thread uses the placement.
struct PlacementHooks {
  // Brings the sign-in start entry in line with the saved placement.
  std::function<void()> sync_sign_in_entry;
  // Hands the display notice payload to the page (evaluates the display
  // script in the kiosk).
  std::function<void(const nlohmann::json& payload)> deliver_display_notice;
  // The render-GPU flag chosen once at start-up, or nothing.
  std::function<std::optional<std::string_view>()> chosen_render_gpu_flag;
  // Gives a kiosk collapsed to the home bubble its window back (shape, on-top
  // state, shadow, minimum size) and clears collapsed_to_bubble, without
  // placing it.
  std::function<void()> leave_bubble;
};

class KioskPlacement {
 public:
  KioskPlacement(PlacementPorts ports, PlacementHooks hooks);

  // The same placement, reading the screens from `screens` instead (the
  // watchdog's passes read them through a snapshot of their own).
  KioskPlacement reading(Screens& screens) const;

  // The kiosk window, or null when it does not exist.
  std::shared_ptr<Window> kiosk() const;
  const PlacementPorts& ports() const { return ports_; }

  // The decision for a choice over the current screens. In screen mode it
  // resolves the saved screen (which may log and re-point it).
  PlacementTarget compute_target(const DisplayChoice& choice);
  // Carries a target out on the kiosk window.
  void apply_target(const PlacementTarget& target);
  // Compute target for the live choice, then apply it.
  void place_kiosk();

  // `mode` is auto or phone (a screen is chosen with choose_screen); `now`
  // matters for phone only: hide at once instead of at the next placement.
  void set_placement_mode(PlacementMode mode, bool now = false);
  // Only while the kiosk is on an ordinary screen; otherwise nothing changes.
  void set_fullscreen(bool value);
  // `key` is a screen id or a bare screen name; an unknown key changes nothing.
  void choose_screen(std::string_view key);
  // Saves the full-screen value first (also when the key is unknown).
  void choose_screen_with_fullscreen(std::string_view key, bool value);
  // Shows the kiosk although the placement says hidden (tray, second start).
  void show_by_hand();

  // The screen the live saved id and fingerprint stand for now, or nothing.
  // Logs each new situation once and re-points a renumbered saved screen.
  std::optional<ScreenInfo> resolve_saved_screen(const DisplayChoice& choice);

  // The start summary for the live choice and the current screens.
  std::string start_summary(bool at_login);
  void log_start_summary(bool at_login);

  nlohmann::json display_notice_payload();
  // Builds the payload and hands it to the page; nothing without a kiosk.
  void send_display_notice();

  // --- the pieces of a placement, shared with the watchdog's repairs ---
  enum class Fill { kEdge, kScreen };
  // Clears waiting, shows if allowed, then fills the screen: borderless and
  // without a taskbar button for an Edge, decorated with one otherwise.
  void fill_screen(Window& window, const ScreenInfo& screen, Fill fill, bool focus);
  // An ordinary decorated window of the windowed size, centred on the screen.
  void windowed_placement(Window& window, const ScreenInfo& screen);
  // Shows the window unless it is meant to stay hidden (and not shown by hand).
  void show_if_allowed(Window& window);

 private:
  void sync_sign_in_entry();
  // A placement the user asks for would otherwise fill the screen behind
  // the bubble's small round shape.
  void leave_bubble();
  // One locked change of the settings file, then the live choice follows it.
  DisplayPrefs change_prefs(const std::function<void(DisplayPrefs&)>& change);

  PlacementPorts ports_;
  PlacementHooks hooks_;
};

}  // namespace orvex
