// The live display choice: a copy that follows the settings file.
#include <gtest/gtest.h>

#include "core/placement/live_display_choice.h"

namespace orvex {
namespace {

DisplayChoice screen_choice(std::string monitor) {
  return DisplayChoice{std::move(monitor), "2560x720@1", false, PlacementMode::kScreen};
}

TEST(LiveDisplayChoice, IsTheFourPlacementFieldsOfThePrefs) {
  DisplayPrefs prefs;
  prefs.monitor = "m";
  prefs.monitor_fingerprint = "1x1@1";
  prefs.fullscreen = true;
  prefs.placement = PlacementMode::kPhone;
  prefs.cursor_guard = false;
  LiveDisplayChoice live;
  EXPECT_EQ(live.get(), DisplayChoice{});
  live.publish(prefs);
  EXPECT_EQ(live.get(), (DisplayChoice{"m", "1x1@1", true, PlacementMode::kPhone}));
}

TEST(LiveDisplayChoice, AnOlderChangePublishedLateDoesNotHideANewerOne) {
  LiveDisplayChoice live;
  const auto older = live.take_ticket();
  const auto newer = live.take_ticket();
  live.publish(screen_choice("newer"), newer);
  live.publish(screen_choice("older"), older);
  EXPECT_EQ(live.get().monitor, "newer");
  // A publish without a ticket is the newest of all.
  live.publish(screen_choice("start"));
  EXPECT_EQ(live.get().monitor, "start");
  live.publish(screen_choice("stale"), newer);
  EXPECT_EQ(live.get().monitor, "start");
}

}  // namespace
}  // namespace orvex
