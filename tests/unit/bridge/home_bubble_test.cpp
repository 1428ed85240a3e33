// The home bubble on the simulated platform: its geometry, and the exact
// order of the window, desktop and placement operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/bridge/fullscreen_toggle.h"
#include "core/bridge/home_bubble.h"
#include "core/state/shell_state.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/unit/bridge/fake_placement.h"

namespace orvex {
namespace {

using sim::make_screen;
using Entries = std::vector<std::string>;

bool contains(const Entries& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TEST(BubbleGeometry, SizeAndPositionFollowTheScreen) {
  struct Case {
    ScreenInfo screen;
    std::uint32_t side;
    PhysicalPosition position;
  };
  const std::vector<Case> cases = {
      {make_screen("edge", 2560, 720, 0, 0), 84, {1238, 8}},
      {make_screen("edge", 2560, 720, 1920, 1080), 84, {1920 + 1238, 1088}},
      {make_screen("portrait edge", 720, 2560, 0, 0), 84, {318, 8}},
      {make_screen("left", 1920, 1080, -1920, -200), 84, {-1920 + 918, -192}},
      {make_screen("strip", 1000, 60, 0, 0), 60, {470, 8}},
      {make_screen("narrow", 50, 800, 10, 0), 50, {10, 8}},
      {make_screen("tiny", 1, 1, 0, 0), 1, {0, 8}},
      {make_screen("empty", 0, 0, 100, 100), 1, {100, 108}},  // never 0 pixels
      // Half pixels round away from zero.
      {make_screen("odd", 2561, 720, 0, 0), 84, {1239, 8}},
      {make_screen("odd left", 2561, 720, -2561, 0), 84, {-1323, 8}},
      {make_screen("odd small", 85, 84, 0, 0), 84, {1, 8}},
  };
  for (const auto& c : cases) {
    const BubbleGeometry geometry = bubble_geometry(c.screen);
    EXPECT_EQ(geometry.side, c.side) << *c.screen.name;
    EXPECT_EQ(geometry.position, c.position) << *c.screen.name;
  }
}

class HomeBubbleTest : public ::testing::Test {
 protected:
  HomeBubbleTest() {
    screens_.set_screens(ScreenList{make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0),
                                    make_screen("\\\\.\\DISPLAY2", 2560, 720, 1920, 0)});
    WindowOptions options;
    options.label = "main";
    options.content = std::string("http://127.0.0.1:3030/");
    kiosk_ = shell_.create_window(options).window;
    handle_ = *kiosk_->native_handle();
    trace_.clear();
  }

  std::string hex_handle() const {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle_));
    return text;
  }

  sim::SimTrace trace_;
  sim::SimScreens screens_;
  sim::SimWindowShell shell_{trace_, screens_};
  sim::SimDesktop desktop_{trace_, shell_};
  ShellState state_;
  test::FakePlacement placement_{trace_};
  HomeBubble bubble_{state_, shell_, desktop_, placement_};
  std::shared_ptr<Window> kiosk_;
  NativeHandle handle_ = 0;
};

TEST_F(HomeBubbleTest, GoHomeOnTheSavedScreenInOrder) {
  placement_.saved_screen = make_screen("\\\\.\\DISPLAY2", 2560, 720, 1920, 0);
  bubble_.go_home();
  EXPECT_TRUE(state_.collapsed_to_bubble.load());
  EXPECT_EQ(trace_.entries(), (Entries{
                                  "placement: resolve saved screen",
                                  "window main: min size none",
                                  "window main: fullscreen off",
                                  "window main: decorations off",
                                  "window main: taskbar off",
                                  "window main: always on top on",
                                  "window main: shadow off",
                                  "window main: size physical 84x84",
                                  "window main: move 3158,8",
                                  "desktop: corner preference " + hex_handle() + " do-not-round",
                                  "desktop: region " + hex_handle() + " ellipse 0,0-85,85",
                                  "window main: focus",
                              }));
  const auto state = shell_.sim_window("main")->state();
  EXPECT_EQ(state.corner, CornerPreference::kDoNotRound);
  EXPECT_EQ(state.elliptic_region, (PhysicalSize{85, 85}));
  EXPECT_EQ(state.x, 3158);
  EXPECT_EQ(state.width, 84u);
}

TEST_F(HomeBubbleTest, GoHomeLooksForAScreenInTurn) {
  // No saved screen: the Edge.
  placement_.edge = make_screen("edge", 2560, 720, 0, 0);
  bubble_.go_home();
  EXPECT_EQ(trace_.entries_of("placement"), (Entries{"resolve saved screen", "find edge"}));
  EXPECT_TRUE(contains(trace_.entries(), "window main: move 1238,8"));

  // Neither: the screen that holds the kiosk now (the simulated window sits
  // on the 1920 x 1080 primary screen).
  trace_.clear();
  placement_.edge.reset();
  bubble_.go_home();
  EXPECT_EQ(trace_.entries_of("placement"), (Entries{"resolve saved screen", "find edge"}));
  EXPECT_TRUE(contains(trace_.entries_of("window main"), "move 918,8"));

  // Without a readable screen for the window: the primary or first screen.
  trace_.clear();
  shell_.sim_window("main")->fail_queries(true);
  placement_.primary = make_screen("strip", 1000, 60, 0, 500);
  bubble_.go_home();
  EXPECT_EQ(trace_.entries_of("placement"),
            (Entries{"resolve saved screen", "find edge", "primary or first screen"}));
  EXPECT_TRUE(contains(trace_.entries_of("window main"), "size physical 60x60"));
  EXPECT_TRUE(contains(trace_.entries_of("window main"), "move 470,508"));
  EXPECT_TRUE(contains(trace_.entries(), "desktop: region " + hex_handle() + " ellipse 0,0-61,61"));
}

TEST_F(HomeBubbleTest, WithoutAnyScreenTheBubbleKeepsSizeAndPosition) {
  shell_.sim_window("main")->fail_queries(true);
  bubble_.go_home();
  EXPECT_TRUE(state_.collapsed_to_bubble.load());
  EXPECT_EQ(trace_.entries_of("window main"),
            (Entries{"min size none", "fullscreen off", "decorations off", "taskbar off", "always on top on",
                     "shadow off", "focus"}));
  EXPECT_EQ(trace_.entries_of("desktop"), (Entries{"corner preference " + hex_handle() + " do-not-round",
                                                   "region " + hex_handle() + " ellipse 0,0-85,85"}));
}

TEST_F(HomeBubbleTest, PhonePlacementDoesNothingForGoHome) {
  placement_.placement = PlacementMode::kPhone;
  placement_.saved_screen = make_screen("edge", 2560, 720, 0, 0);
  bubble_.go_home();
  EXPECT_FALSE(state_.collapsed_to_bubble.load());
  EXPECT_TRUE(trace_.entries().empty());
}

TEST_F(HomeBubbleTest, WithoutAKioskWindowNeitherCommandDoesAnything) {
  shell_.destroy("main");
  placement_.saved_screen = make_screen("edge", 2560, 720, 0, 0);
  bubble_.go_home();
  EXPECT_FALSE(state_.collapsed_to_bubble.load());
  state_.collapsed_to_bubble.store(true);
  bubble_.return_home();
  EXPECT_TRUE(state_.collapsed_to_bubble.load());
  EXPECT_TRUE(trace_.entries().empty());
}

TEST_F(HomeBubbleTest, AWindowWithoutHandleSkipsOnlyTheShape) {
  shell_.sim_window("main")->set_has_handle(false);
  placement_.saved_screen = make_screen("edge", 2560, 720, 0, 0);
  bubble_.go_home();
  EXPECT_TRUE(trace_.entries_of("desktop").empty());
  const auto ops = trace_.entries_of("window main");
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back(), "focus");
}

TEST_F(HomeBubbleTest, RefusedWindowOperationsDoNotStopTheSequence) {
  shell_.sim_window("main")->refuse_operations(true);
  placement_.saved_screen = make_screen("edge", 2560, 720, 0, 0);
  bubble_.go_home();
  EXPECT_TRUE(state_.collapsed_to_bubble.load());
  const auto ops = trace_.entries_of("window main");
  ASSERT_EQ(ops.size(), 9u);
  EXPECT_EQ(ops.back(), "focus (refused)");
}

TEST_F(HomeBubbleTest, ReturnRestoresTheWindowAndPlacesTheKioskInOrder) {
  placement_.saved_screen = make_screen("edge", 2560, 720, 0, 0);
  bubble_.go_home();
  trace_.clear();
  bubble_.return_home();
  EXPECT_FALSE(state_.collapsed_to_bubble.load());
  EXPECT_EQ(trace_.entries(), (Entries{
                                  "desktop: corner preference " + hex_handle() + " default",
                                  "desktop: region " + hex_handle() + " none",
                                  "window main: always on top off",
                                  "window main: shadow on",
                                  "window main: min size 640x240",
                                  "placement: place kiosk",
                                  "window main: focus",
                              }));
  const auto state = shell_.sim_window("main")->state();
  EXPECT_EQ(state.corner, CornerPreference::kDefault);
  EXPECT_FALSE(state.elliptic_region.has_value());
  EXPECT_TRUE(state.shadow);
}

TEST_F(HomeBubbleTest, ReturnInPhonePlacementUsesTheWindowedPlacementOnTheKioskScreen) {
  placement_.placement = PlacementMode::kPhone;
  bubble_.return_home();
  EXPECT_EQ(trace_.entries_of("placement"), (Entries{"windowed placement on \\\\.\\DISPLAY1"}));

  // When the kiosk's screen cannot be read, nothing is placed.
  trace_.clear();
  shell_.sim_window("main")->fail_queries(true);
  bubble_.return_home();
  EXPECT_TRUE(trace_.entries_of("placement").empty());
  EXPECT_EQ(trace_.entries_of("window main").back(), "focus");
}

TEST_F(HomeBubbleTest, ReturnWorksWhenNotCollapsedAndBothAreIdempotent) {
  bubble_.return_home();
  EXPECT_FALSE(state_.collapsed_to_bubble.load());
  placement_.saved_screen = make_screen("edge", 2560, 720, 0, 0);
  bubble_.go_home();
  const auto once = shell_.sim_window("main")->state();
  bubble_.return_home();
  bubble_.go_home();
  bubble_.go_home();
  EXPECT_TRUE(state_.collapsed_to_bubble.load());
  const auto state = shell_.sim_window("main")->state();
  EXPECT_EQ(state.width, 84u);
  EXPECT_EQ(state.x, 1238);
  EXPECT_EQ(state.elliptic_region, (PhysicalSize{85, 85}));
  EXPECT_EQ(state.x, once.x);
  EXPECT_EQ(state.y, once.y);
}

TEST_F(HomeBubbleTest, FullscreenToggleAsksTheWindowAndSetsTheOpposite) {
  toggle_kiosk_fullscreen(shell_, placement_);
  kiosk_->set_fullscreen(true);
  toggle_kiosk_fullscreen(shell_, placement_);
  EXPECT_EQ(trace_.entries_of("placement"), (Entries{"set full screen on", "set full screen off"}));

  // A state that cannot be read, or no kiosk: nothing.
  trace_.clear();
  shell_.sim_window("main")->fail_queries(true);
  toggle_kiosk_fullscreen(shell_, placement_);
  shell_.destroy("main");
  toggle_kiosk_fullscreen(shell_, placement_);
  EXPECT_TRUE(trace_.entries_of("placement").empty());
}

}  // namespace
}  // namespace orvex
