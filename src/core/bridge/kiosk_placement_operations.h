// The placement operations of the bridge's commands, carried out by the
// kiosk placement.
#pragma once

#include "core/bridge/placement_operations.h"

namespace orvex {

class KioskPlacement;

class KioskPlacementOperations final : public PlacementOperations {
 public:
  // `placement` must outlive this object.
  explicit KioskPlacementOperations(KioskPlacement& placement);

  PlacementMode live_placement() override;
  std::optional<ScreenInfo> resolve_saved_screen() override;
  std::optional<ScreenInfo> find_edge() override;
  std::optional<ScreenInfo> primary_or_first_screen() override;
  void place_kiosk() override;
  void windowed_placement(const ScreenInfo& screen) override;
  void set_placement_mode(PlacementMode mode, bool now) override;
  void set_full_screen(bool value) override;
  void choose_screen(const std::string& key) override;
  void choose_screen_with_fullscreen(const std::string& key, bool value) override;

 private:
  KioskPlacement& placement_;
};

}  // namespace orvex
