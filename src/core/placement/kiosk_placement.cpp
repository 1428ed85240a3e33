/*
 * Decides where the kiosk window goes and carries that out. compute_target turns the live display
 * choice and the current screens into a PlacementTarget, and apply_target executes it through
 * fill_screen, windowed_placement and show_if_allowed; place_kiosk runs the two in turn. Each user
 * operation first changes the settings through change_prefs, which publishes the written record
 * into the live choice, then leaves the bubble, places the kiosk and sends the display notice. The
 * ShellState flags are atomics shared by every caller: shown_by_hand overrides the reasons to stay
 * hidden, and waiting_for_screen marks a kiosk hidden until its screen returns.
 */
#include "core/placement/kiosk_placement.h"

#include <utility>

#include "core/gpu/render_gpu.h"
#include "core/placement/display_notice.h"
#include "core/placement/placement_texts.h"
#include "core/placement/windowed_size.h"
#include "core/screens/edge.h"
#include "core/screens/screen_id.h"
#include "core/screens/screen_match.h"

namespace orvex {

KioskPlacement::KioskPlacement(PlacementPorts ports, PlacementHooks hooks)
    : ports_(ports), hooks_(std::move(hooks)) {}

KioskPlacement KioskPlacement::reading(Screens& screens) const {
  // Every port except the screens, and the hooks, stay shared with this placement, so prefs, the
  // live choice, the state and the last message are common to both.
  return KioskPlacement(PlacementPorts{ports_.shell, screens, ports_.prefs, ports_.live, ports_.state,
                                       ports_.log, ports_.last_message},
                        hooks_);
}

std::shared_ptr<Window> KioskPlacement::kiosk() const {
  return ports_.shell.find_window(std::string(kKioskLabel));
}

// Auto mode tries, in order, an Edge, then the saved monitor id, then the primary screen, then the
// first screen. For example, with two ordinary screens, no saved monitor and a readable primary,
// the result is on_screen(primary, fullscreen). Screen mode goes through resolve_saved_screen, so
// a call here may log a message and rewrite the settings.
PlacementTarget KioskPlacement::compute_target(const DisplayChoice& choice) {
  switch (choice.placement) {
    case PlacementMode::kPhone:
      return PlacementTarget::hidden(false);
    case PlacementMode::kScreen: {
      const auto screen = resolve_saved_screen(choice);
      // Both a missing saved screen and one still waiting for its Edge give a hidden target that
      // waits for the screen.
      if (!screen) return PlacementTarget::hidden(true);
      if (is_edge_shaped(*screen)) return PlacementTarget::edge(*screen);
      return PlacementTarget::on_screen(*screen, choice.fullscreen);
    }
    case PlacementMode::kAuto:
      break;
  }
  const auto screens = ports_.screens.list();
  // Auto mode with no readable screen also waits rather than choosing phone mode's plain hidden.
  if (!screens || screens->empty()) return PlacementTarget::hidden(true);
  const ScreenList& list = *screens;
  if (const auto edge = find_edge(list, [this] { return ports_.screens.adapters(); })) {
    return PlacementTarget::edge(list[*edge]);
  }
  if (choice.monitor) {
    if (const auto found = find_screen_by_id(list, *choice.monitor)) {
      return PlacementTarget::on_screen(list[*found], choice.fullscreen);
    }
  }
  if (auto primary = ports_.screens.primary())
    return PlacementTarget::on_screen(std::move(*primary), choice.fullscreen);
  return PlacementTarget::on_screen(list.front(), choice.fullscreen);
}

// A kiosk shown by hand is always shown. Otherwise hiding for remote, waiting for a screen, or
// live phone mode keeps it hidden. Every show rings guards_bell.
void KioskPlacement::show_if_allowed(Window& window) {
  const ShellState& state = ports_.state;
  if (!state.shown_by_hand.load()) {
    if (state.hidden_for_remote.load() || state.waiting_for_screen.load() ||
        ports_.live.get().placement == PlacementMode::kPhone) {
      return;
    }
  }
  window.show();
  ports_.state.guards_bell.ring();
}

void KioskPlacement::fill_screen(Window& window, const ScreenInfo& screen, Fill fill, bool focus) {
  // Waiting is cleared before show_if_allowed reads it, or a stale wait would keep the kiosk
  // hidden on the screen it is filling.
  ports_.state.waiting_for_screen.store(false);
  show_if_allowed(window);
  window.set_fullscreen(false);
  // An Edge gets no decorations and no taskbar button; an ordinary filled screen keeps both.
  window.set_decorations(fill == Fill::kScreen);
  window.set_skip_taskbar(fill == Fill::kEdge);
  window.set_position(PhysicalPosition{screen.x, screen.y});
  // The screen is named, not implied by the move: the move may not have been
  // carried out yet, and a window manager may put the window elsewhere.
  window.set_fullscreen_on(screen);
  if (focus) window.set_focus();
}

// Does not show the window itself; callers that need it shown call show_if_allowed first.
void KioskPlacement::windowed_placement(Window& window, const ScreenInfo& screen) {
  window.set_fullscreen(false);
  window.set_decorations(true);
  window.set_skip_taskbar(false);
  window.set_size(windowed_size(screen));
  window.set_position(PhysicalPosition{screen.x, screen.y});
  window.center();
  window.set_focus();
}

void KioskPlacement::apply_target(const PlacementTarget& target) {
  const auto window = kiosk();
  // Without a kiosk window, nothing happens, not even a flag change.
  if (!window) return;
  ShellState& state = ports_.state;
  switch (target.kind) {
    case PlacementTarget::Kind::kEdge:
      fill_screen(*window, target.screen, Fill::kEdge, true);
      return;
    case PlacementTarget::Kind::kScreen:
      if (target.fill) {
        fill_screen(*window, target.screen, Fill::kScreen, true);
        return;
      }
      // The windowed branch skips fill_screen, so it clears waiting itself before showing.
      state.waiting_for_screen.store(false);
      show_if_allowed(*window);
      windowed_placement(*window, target.screen);
      return;
    case PlacementTarget::Kind::kHidden:
      break;
  }
  if (target.waiting) {
    // The exchange makes a concurrent second caller see the flag already set,
    // so the kiosk is hidden once.
    if (state.waiting_for_screen.exchange(true)) return;
    // A window shown by hand stays visible, although the waiting flag is now set.
    if (state.shown_by_hand.load()) return;
    window->hide();
    return;
  }
  // This branch is plain hidden (phone mode): hide it unless it was shown by hand.
  if (!state.shown_by_hand.load()) {
    window->hide();
    return;
  }
  // A window shown by hand is windowed on its current screen, else the primary, else the first
  // screen; with none readable, it is left as it is.
  auto screen = window->current_screen();
  if (!screen) screen = ports_.screens.primary();
  if (!screen) {
    if (const auto screens = ports_.screens.list(); screens && !screens->empty()) screen = screens->front();
  }
  if (screen) windowed_placement(*window, *screen);
}

void KioskPlacement::place_kiosk() {
  if (!kiosk()) return;
  apply_target(compute_target(ports_.live.get()));
}

void KioskPlacement::sync_sign_in_entry() {
  if (hooks_.sync_sign_in_entry) hooks_.sync_sign_in_entry();
}

void KioskPlacement::leave_bubble() {
  if (ports_.state.collapsed_to_bubble.load() && hooks_.leave_bubble) hooks_.leave_bubble();
}

DisplayPrefs KioskPlacement::change_prefs(const std::function<void(DisplayPrefs&)>& change) {
  // If the settings change never runs the lambda, the ticket stays 0, and publish drops it because
  // take_ticket never returns less than 1.
  LiveDisplayChoice::Ticket ticket = 0;
  const DisplayPrefs written = ports_.prefs.update_prefs([&](DisplayPrefs& prefs) {
    change(prefs);
    // The ticket is taken inside the change, while the settings lock is held, so ticket order
    // matches save order.
    ticket = ports_.live.take_ticket();
  });
  // Published whether or not the save succeeded: the change holds for this run.
  ports_.live.publish(written, ticket);
  return written;
}

void KioskPlacement::set_placement_mode(PlacementMode mode, bool now) {
  if (!kiosk()) return;
  change_prefs([mode](DisplayPrefs& prefs) { prefs.placement = mode; });
  // Any new mode cancels an earlier show by hand.
  ports_.state.shown_by_hand.store(false);
  // Phone mode clears waiting. Without `now`, the kiosk stays where it is until the next
  // placement; with it, the placement hides it at once.
  if (mode == PlacementMode::kPhone) {
    ports_.state.waiting_for_screen.store(false);
    if (now) {
      leave_bubble();
      place_kiosk();
    }
  } else {
    leave_bubble();
    place_kiosk();
  }
  sync_sign_in_entry();
  send_display_notice();
}

void KioskPlacement::set_fullscreen(bool value) {
  if (!kiosk()) return;
  // Only an ordinary screen target has a fullscreen choice; an Edge always fills, and a hidden
  // kiosk has none.
  if (compute_target(ports_.live.get()).kind != PlacementTarget::Kind::kScreen) return;
  change_prefs([value](DisplayPrefs& prefs) { prefs.fullscreen = value; });
  leave_bubble();
  place_kiosk();
  send_display_notice();
}

void KioskPlacement::choose_screen(std::string_view key) {
  if (!kiosk()) return;
  const auto screens = ports_.screens.list();
  if (!screens) return;
  const auto index = find_screen_by_id(*screens, key);
  if (!index) return;
  const ScreenInfo& screen = (*screens)[*index];
  // The saved id comes from the screen's position, falling back to its name. The fingerprint saved
  // beside it is the screen's shape.
  std::optional<std::string> id = id_at_position(*screens, screen.x, screen.y);
  if (!id) id = screen.name;
  const std::string fingerprint = shape(screen);
  change_prefs([&](DisplayPrefs& prefs) {
    prefs.monitor = id;
    prefs.monitor_fingerprint = fingerprint;
    prefs.placement = PlacementMode::kScreen;
  });
  ports_.state.shown_by_hand.store(false);
  leave_bubble();
  place_kiosk();
  sync_sign_in_entry();
  send_display_notice();
}

void KioskPlacement::choose_screen_with_fullscreen(std::string_view key, bool value) {
  if (!kiosk()) return;
  // Saved before choose_screen, so the placement that it triggers already sees the new value.
  change_prefs([value](DisplayPrefs& prefs) { prefs.fullscreen = value; });
  choose_screen(key);
}

void KioskPlacement::show_by_hand() {
  const auto window = kiosk();
  if (!window) return;
  leave_bubble();
  // Set before compute_target and apply_target, so show_if_allowed inside them lets the window
  // show.
  ports_.state.shown_by_hand.store(true);
  const PlacementTarget target = compute_target(ports_.live.get());
  // A hidden target, whether waiting or phone, is overridden: the kiosk is shown as a window on
  // the primary screen, else the first screen.
  if (target.is_hidden()) {
    window->show();
    ports_.state.guards_bell.ring();
    auto screen = ports_.screens.primary();
    if (!screen) {
      if (const auto screens = ports_.screens.list(); screens && !screens->empty()) screen = screens->front();
    }
    if (screen) windowed_placement(*window, *screen);
  } else {
    apply_target(target);
  }
  // Every path ends unminimised and focused, including one where no screen could be read.
  window->unminimize();
  window->set_focus();
}

std::optional<ScreenInfo> KioskPlacement::resolve_saved_screen(const DisplayChoice& choice) {
  const ScreenList screens = ports_.screens.list().value_or(ScreenList{});
  const ScreenMatch match = match_saved_screen(screens, choice.monitor, choice.monitor_fingerprint);

  const std::string message = saved_screen_message(match, screens, choice);
  // replace also remembers an empty message, so leaving a situation resets it and the same
  // situation is logged again when it recurs.
  if (ports_.last_message.replace(message) && !message.empty()) ports_.log.log_line(tag::kDisplay, message);

  switch (match.kind) {
    case ScreenMatch::Kind::kAwaitEdge:
    case ScreenMatch::Kind::kMissing:
      return std::nullopt;
    case ScreenMatch::Kind::kSame:
    case ScreenMatch::Kind::kReshaped:
      return screens[match.index];
    case ScreenMatch::Kind::kMoved:
      break;
  }

  // Windows renumbered the screens: point the saved id at the screen found by
  // its shape, unless the file has changed since this choice was read (a
  // screen chosen meanwhile must not get this id under its fingerprint).
  const std::string new_id = screen_ids(screens)[match.index];
  LiveDisplayChoice::Ticket ticket = 0;
  // The re-point happens only if the settings still hold the same screen choice that was resolved;
  // otherwise the file is left alone and nothing is published.
  const auto written = ports_.prefs.update_prefs_if([&](DisplayPrefs& prefs) {
    if (prefs.placement != PlacementMode::kScreen || prefs.monitor != choice.monitor ||
        prefs.monitor_fingerprint != choice.monitor_fingerprint) {
      return false;
    }
    prefs.monitor = new_id;
    ticket = ports_.live.take_ticket();
    return true;
  });
  if (written) ports_.live.publish(*written, ticket);
  // The moved screen is returned even when the file was not re-pointed.
  return screens[match.index];
}

std::string KioskPlacement::start_summary(bool at_login) {
  const DisplayChoice choice = ports_.live.get();
  const auto screens = ports_.screens.list();
  return orvex::start_summary(at_login, choice, screens, compute_target(choice));
}

void KioskPlacement::log_start_summary(bool at_login) {
  ports_.log.log_line(tag::kDisplay, start_summary(at_login));
}

nlohmann::json KioskPlacement::display_notice_payload() {
  DisplayNoticeFacts facts;
  facts.screens = ports_.screens.list();
  facts.primary = ports_.screens.primary();
  facts.choice = ports_.live.get();
  if (const auto window = kiosk()) facts.kiosk_screen = window->current_screen();
  // Checking for a missing screen runs resolve_saved_screen, so building the notice can log and
  // re-point as well.
  facts.missing = facts.choice.placement == PlacementMode::kScreen && !resolve_saved_screen(facts.choice);
  const bool pinned_at_start = ports_.state.gpu_pin_at_start.load();
  const auto chosen = hooks_.chosen_render_gpu_flag ? hooks_.chosen_render_gpu_flag() : std::nullopt;
  // A GPU mismatch is evaluated only when a render GPU was pinned at start and a flag was chosen;
  // otherwise it stays at its default.
  if (pinned_at_start && chosen) {
    const std::optional<std::string> kiosk_screen_name =
        facts.kiosk_screen ? facts.kiosk_screen->name : std::optional<std::string>{};
    facts.gpu_mismatch = gpu_mismatch(pinned_at_start, chosen, ports_.screens.adapters(), kiosk_screen_name);
  }
  return orvex::display_notice_payload(facts);
}

void KioskPlacement::send_display_notice() {
  // Without the hook or the kiosk window, the payload is not even built.
  if (!hooks_.deliver_display_notice || !kiosk()) return;
  hooks_.deliver_display_notice(display_notice_payload());
}

}  // namespace orvex
