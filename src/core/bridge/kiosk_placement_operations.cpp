#include "core/bridge/kiosk_placement_operations.h"

#include "core/placement/kiosk_placement.h"
#include "core/screens/edge.h"

namespace orvex {

KioskPlacementOperations::KioskPlacementOperations(KioskPlacement& placement) : placement_(placement) {}

PlacementMode KioskPlacementOperations::live_placement() {
  return placement_.ports().live.get().placement;
}

std::optional<ScreenInfo> KioskPlacementOperations::resolve_saved_screen() {
  return placement_.resolve_saved_screen(placement_.ports().live.get());
}

std::optional<ScreenInfo> KioskPlacementOperations::find_edge() {
  Screens& screens = placement_.ports().screens;
  const auto list = screens.list();
  if (!list) return std::nullopt;
  const auto index = orvex::find_edge(*list, [&screens] { return screens.adapters(); });
  if (!index) return std::nullopt;
  return (*list)[*index];
}

std::optional<ScreenInfo> KioskPlacementOperations::primary_or_first_screen() {
  Screens& screens = placement_.ports().screens;
  if (auto primary = screens.primary()) return primary;
  if (auto list = screens.list(); list && !list->empty()) return list->front();
  return std::nullopt;
}

void KioskPlacementOperations::place_kiosk() {
  placement_.place_kiosk();
}

void KioskPlacementOperations::windowed_placement(const ScreenInfo& screen) {
  if (auto kiosk = placement_.kiosk()) placement_.windowed_placement(*kiosk, screen);
}

void KioskPlacementOperations::set_placement_mode(PlacementMode mode, bool now) {
  placement_.set_placement_mode(mode, now);
}

void KioskPlacementOperations::set_full_screen(bool value) {
  placement_.set_fullscreen(value);
}

void KioskPlacementOperations::choose_screen(const std::string& key) {
  placement_.choose_screen(key);
}

void KioskPlacementOperations::choose_screen_with_fullscreen(const std::string& key, bool value) {
  placement_.choose_screen_with_fullscreen(key, value);
}

}  // namespace orvex
