/*
 * Decides, before the kiosk window exists, which screen it opens on and whether it fills that
 * screen, from the display choice and a screen list. The rules follow
 * KioskPlacement::compute_target, except that a case that would hide the kiosk falls back to the
 * primary screen as a window. The second overload reads the list, the primary screen and the
 * adapters from Screens. initial_inner_size then turns the result into the creation size.
 */
#include "core/placement/initial_target.h"

#include "core/placement/windowed_size.h"
#include "core/screens/edge.h"
#include "core/screens/screen_id.h"
#include "core/screens/screen_match.h"

namespace orvex {

InitialTarget initial_target(const DisplayChoice& choice, const std::optional<ScreenList>& screens,
                             const std::optional<ScreenInfo>& primary,
                             const std::function<std::optional<AdapterList>()>& read_adapters) {
  // An unreadable list is treated as empty, so every lookup below fails and the primary screen is
  // used.
  const ScreenList list = screens.value_or(ScreenList{});
  InitialTarget target;
  switch (choice.placement) {
    case PlacementMode::kAuto:
      if (const auto edge = find_edge(list, read_adapters)) {
        // An Edge found in auto mode is always filled, whatever the fullscreen choice says.
        target = {list[*edge], true};
        break;
      }
      target.fill = choice.fullscreen;
      if (choice.monitor) {
        if (const auto found = find_screen_by_id(list, *choice.monitor)) {
          target.screen = list[*found];
          break;
        }
      }
      target.screen = primary;
      break;
    case PlacementMode::kScreen: {
      const auto match = match_saved_screen(list, choice.monitor, choice.monitor_fingerprint);
      // Where placement would hide the kiosk (waiting for an Edge, or the saved screen is gone),
      // start-up opens it as a window on the primary screen instead.
      if (match.kind == ScreenMatch::Kind::kAwaitEdge || match.kind == ScreenMatch::Kind::kMissing) {
        target = {primary, false};
      } else {
        const ScreenInfo& screen = list[match.index];
        // An Edge-shaped saved screen is filled even when fullscreen is off.
        target = {screen, is_edge_shaped(screen) || choice.fullscreen};
      }
      break;
    }
    case PlacementMode::kPhone:
      target = {primary, false};
      break;
  }
  // With no primary screen, the first listed screen is used; with no screen at all, fill is
  // cleared so initial_inner_size falls back to 2560 x 720.
  if (!target.screen && !list.empty()) target.screen = list.front();
  if (!target.screen) target.fill = false;
  return target;
}

InitialTarget initial_target(const DisplayChoice& choice, Screens& screens) {
  // The lambda keeps a reference to `screens`, so the adapters are read only if find_edge asks for
  // them.
  return initial_target(choice, screens.list(), screens.primary(), [&screens] { return screens.adapters(); });
}

LogicalSize initial_inner_size(const InitialTarget& target) {
  if (!target.screen) return kKioskFallbackSize;
  if (target.fill) return logical_screen_size(*target.screen);
  return windowed_size(*target.screen);
}

}  // namespace orvex
