#include "core/bridge/home_bubble.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/bridge/placement_operations.h"
#include "core/placement/kiosk_placement.h"
#include "core/ports/desktop.h"
#include "core/ports/window_shell.h"
#include "core/state/shell_state.h"

namespace orvex {

BubbleGeometry bubble_geometry(const ScreenInfo& screen) {
  BubbleGeometry geometry;
  geometry.side = std::max<std::uint32_t>(1, std::min({screen.width, screen.height, kBubbleSide}));
  const double left = static_cast<double>(screen.x) +
                      (static_cast<double>(screen.width) - static_cast<double>(geometry.side)) * 0.5;
  geometry.position.x = static_cast<std::int32_t>(std::round(left));
  geometry.position.y = static_cast<std::int32_t>(
      std::round(static_cast<double>(screen.y) + static_cast<double>(kBubbleTopMargin)));
  return geometry;
}

HomeBubble::HomeBubble(ShellState& state, WindowShell& shell, Desktop& desktop,
                       PlacementOperations& placement)
    : state_(state), shell_(shell), desktop_(desktop), placement_(placement) {}

void HomeBubble::go_home() {
  auto kiosk = shell_.find_window(std::string(kKioskLabel));
  if (!kiosk) return;
  if (placement_.live_placement() == PlacementMode::kPhone) return;
  state_.collapsed_to_bubble.store(true);

  std::optional<ScreenInfo> screen = placement_.resolve_saved_screen();
  if (!screen) screen = placement_.find_edge();
  if (!screen) screen = kiosk->current_screen();
  if (!screen) screen = placement_.primary_or_first_screen();

  kiosk->set_min_size(std::nullopt);
  kiosk->set_fullscreen(false);
  kiosk->set_decorations(false);
  kiosk->set_skip_taskbar(true);
  kiosk->set_always_on_top(true);
  kiosk->set_shadow(false);

  std::uint32_t side = kBubbleSide;
  if (screen) {
    const BubbleGeometry geometry = bubble_geometry(*screen);
    side = geometry.side;
    kiosk->set_size(PhysicalSize{side, side});
    kiosk->set_position(geometry.position);
  }

  if (auto handle = kiosk->native_handle()) {
    desktop_.set_corner_preference(*handle, CornerPreference::kDoNotRound);
    desktop_.set_elliptic_region(*handle, PhysicalSize{side + 1, side + 1});
  }
  kiosk->set_focus();
}

void HomeBubble::leave() {
  auto kiosk = shell_.find_window(std::string(kKioskLabel));
  if (!kiosk) return;
  state_.collapsed_to_bubble.store(false);

  if (auto handle = kiosk->native_handle()) {
    desktop_.set_corner_preference(*handle, CornerPreference::kDefault);
    desktop_.set_elliptic_region(*handle, std::nullopt);
  }
  kiosk->set_always_on_top(false);
  kiosk->set_shadow(true);
  kiosk->set_min_size(kKioskMinSize);
}

void HomeBubble::return_home() {
  auto kiosk = shell_.find_window(std::string(kKioskLabel));
  if (!kiosk) return;
  leave();

  if (placement_.live_placement() == PlacementMode::kPhone) {
    if (auto screen = kiosk->current_screen()) placement_.windowed_placement(*screen);
  } else {
    placement_.place_kiosk();
  }
  kiosk->set_focus();
}

}  // namespace orvex
