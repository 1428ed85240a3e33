#include "core/bridge/fullscreen_toggle.h"

#include <string>

#include "core/bridge/placement_operations.h"
#include "core/placement/kiosk_placement.h"
#include "core/ports/window_shell.h"

namespace orvex {

void toggle_kiosk_fullscreen(WindowShell& shell, PlacementOperations& placement) {
  auto kiosk = shell.find_window(std::string(kKioskLabel));
  if (!kiosk) return;
  const auto fullscreen = kiosk->is_fullscreen();
  if (!fullscreen) return;
  placement.set_full_screen(!*fullscreen);
}

}  // namespace orvex
