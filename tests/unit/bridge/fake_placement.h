// Placement operations that answer from plain values and write every call
// into the simulated trace (source "placement"), so that a test sees them in
// order with the window operations.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "core/bridge/placement_operations.h"
#include "platform/sim/sim_trace.h"

namespace orvex::test {

class FakePlacement final : public PlacementOperations {
 public:
  explicit FakePlacement(sim::SimTrace& trace) : trace_(trace) {}

  PlacementMode live_placement() override { return placement.load(); }
  std::optional<ScreenInfo> resolve_saved_screen() override {
    trace_.record("placement", "resolve saved screen");
    return read(saved_screen);
  }
  std::optional<ScreenInfo> find_edge() override {
    trace_.record("placement", "find edge");
    return read(edge);
  }
  std::optional<ScreenInfo> primary_or_first_screen() override {
    trace_.record("placement", "primary or first screen");
    return read(primary);
  }
  void place_kiosk() override { trace_.record("placement", "place kiosk"); }
  void windowed_placement(const ScreenInfo& screen) override {
    trace_.record("placement", "windowed placement on " + screen.name.value_or("?"));
  }
  void set_placement_mode(PlacementMode mode, bool now) override {
    trace_.record("placement", std::string("set placement mode ") + std::string(placement_word(mode)) +
                                   (now ? " now" : ""));
  }
  void set_full_screen(bool value) override {
    trace_.record("placement", std::string("set full screen ") + (value ? "on" : "off"));
  }
  void choose_screen(const std::string& key) override { trace_.record("placement", "choose screen " + key); }
  void choose_screen_with_fullscreen(const std::string& key, bool value) override {
    trace_.record("placement", "choose screen " + key + " with full screen " +
                                   (value ? std::string("on") : std::string("off")));
  }

  std::atomic<PlacementMode> placement{PlacementMode::kAuto};
  // Set before the test runs the operations.
  std::optional<ScreenInfo> saved_screen;
  std::optional<ScreenInfo> edge;
  std::optional<ScreenInfo> primary;

 private:
  std::optional<ScreenInfo> read(const std::optional<ScreenInfo>& value) {
    std::lock_guard lock(mutex_);
    return value;
  }

  sim::SimTrace& trace_;
  std::mutex mutex_;
};

}  // namespace orvex::test
