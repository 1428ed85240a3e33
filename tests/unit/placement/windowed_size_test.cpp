// The kiosk's sizes: as an ordinary window, and at creation.
#include <gtest/gtest.h>

#include "core/placement/initial_target.h"
#include "core/placement/windowed_size.h"
#include "platform/sim/sim_screens.h"

namespace orvex {
namespace {

// Only the work area is changed, so each case can set it apart from the screen size while the
// other fields keep what make_screen gave.
ScreenInfo with_work_area(ScreenInfo screen, std::uint32_t work_width, std::uint32_t work_height) {
  screen.work_width = work_width;
  screen.work_height = work_height;
  return screen;
}

struct SizeCase {
  std::string name;
  ScreenInfo screen;
  LogicalSize expected;
};

// The expected sizes fit 0.88 of the logical work area, raised to a 640x240 minimum and then
// capped by the work area. Examples: 1024x728 gives 901.12x640.64. For 600x360 the width is 528,
// raised to 640 and capped to 600, and the height is 316.8. For 700x250 it is 616x220, raised to
// 640x240. For 600x200 it is raised to 640x240 and then capped back to 600x200.
TEST(WindowedSize, IsMostOfTheWorkAreaWithinTheMinimumAndTheWorkArea) {
  const std::vector<SizeCase> cases = {
      {"1024x768 with a 1024x728 work area",
       with_work_area(sim::make_screen("a", 1024, 768), 1024, 728),
       {901.12, 640.64}},
      {"800x600 with an 800x560 work area",
       with_work_area(sim::make_screen("a", 800, 600), 800, 560),
       {704, 492.8}},
      {"600x400 with a 600x360 work area: the width capped by the work area",
       with_work_area(sim::make_screen("a", 600, 400), 600, 360),
       {600, 316.8}},
      {"1920x1040 work area at 125 %",
       with_work_area(sim::make_screen("a", 1920, 1080, 0, 0, 1.25), 1920, 1040),
       {1351.68, 732.16}},
      {"a 600x200 work area: the work area caps the minimum",
       with_work_area(sim::make_screen("a", 600, 200), 600, 200),
       {600, 200}},
      {"700x250 work area: raised to the minimum",
       with_work_area(sim::make_screen("a", 700, 250), 700, 250),
       {640, 240}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 125 % case works in logical pixels: 1920/1.25 = 1536 and 1040/1.25 = 832, and 0.88 of
    // those is 1351.68x732.16.
    const LogicalSize size = windowed_size(c.screen);
    // EXPECT_DOUBLE_EQ allows a few units of rounding, since products such as 1024*0.88 are not
    // exact in binary floating point.
    EXPECT_DOUBLE_EQ(size.width, c.expected.width);
    EXPECT_DOUBLE_EQ(size.height, c.expected.height);
  }
}

// expected is the screen initial_target picks and whether the kiosk fills it, and size is the
// inner size initial_inner_size derives from that target.
struct InitialCase {
  std::string name;
  DisplayChoice choice;
  std::optional<ScreenList> screens;
  InitialTarget expected;
  LogicalSize size;
};

// With its defaults this builds a choice with no saved screen, no fingerprint and not full screen,
// in the given mode.
DisplayChoice choice(PlacementMode mode, std::optional<std::string> monitor = std::nullopt,
                     std::optional<std::string> fingerprint = std::nullopt, bool fullscreen = false) {
  return DisplayChoice{std::move(monitor), std::move(fingerprint), fullscreen, mode};
}

// Fingerprints have the form WxH@scale. A windowed target uses 0.88 of the screen: 1280x1024 gives
// 1126.4x901.12 and 1600x900 gives 1408x792. When no screen is found the target is empty and the
// size falls back to 2560x720.
TEST(InitialTarget, IsDecidedFromTheSavedChoiceAndNeverHidden) {
  const ScreenInfo primary = with_work_area(sim::make_screen("P", 1920, 1080, 0, 0, 1.25), 1920, 1040);
  const ScreenInfo edge = sim::make_screen("E", 2560, 720, 1920, 0);
  const ScreenInfo other = sim::make_screen("O", 1280, 1024, -1280, 0);
  // No screen here sits at 0,0, and the "no primary" case expects the first screen in the list to
  // be used.
  const ScreenInfo off_origin = sim::make_screen("Q", 1600, 900, 100, 100);
  const LogicalSize edge_size{2560, 720};
  // This is the primary's 1920x1040 work area at 125 %, which is 1536x832 logical, times 0.88.
  const LogicalSize primary_windowed{1351.68, 732.16};
  const std::vector<InitialCase> cases = {
      {"auto finds the Edge and fills it",
       choice(PlacementMode::kAuto),
       ScreenList{primary, edge},
       {edge, true},
       edge_size},
      {"auto without an Edge: the saved screen, filled as saved",
       choice(PlacementMode::kAuto, "O", std::nullopt, true),
       ScreenList{primary, other},
       {other, true},
       {1280, 1024}},
      {"auto without an Edge or a saved screen: the primary, windowed",
       choice(PlacementMode::kAuto),
       ScreenList{other, primary},
       {primary, false},
       primary_windowed},
      {"auto with no primary: the first screen",
       choice(PlacementMode::kAuto),
       ScreenList{off_origin},
       {off_origin, false},
       {1408, 792}},
      {"screen mode, the saved Edge: filled whatever fullscreen says",
       choice(PlacementMode::kScreen, "E", "2560x720@1", false),
       ScreenList{primary, edge},
       {edge, true},
       edge_size},
      {"screen mode, an ordinary saved screen: as saved",
       choice(PlacementMode::kScreen, "O", "1280x1024@1", false),
       ScreenList{primary, other},
       {other, false},
       {1126.4, 901.12}},
      {"screen mode, the saved Edge renumbered: the screen of its shape",
       choice(PlacementMode::kScreen, "X", "2560x720@1", false),
       ScreenList{primary, edge},
       {edge, true},
       edge_size},
      {"screen mode, waiting for the Edge: the primary, unfilled",
       choice(PlacementMode::kScreen, "P", "2560x720@1", true),
       ScreenList{primary, other},
       {primary, false},
       primary_windowed},
      {"screen mode, missing: the primary, unfilled",
       choice(PlacementMode::kScreen, "Z", "3440x1440@1", true),
       ScreenList{primary},
       {primary, false},
       primary_windowed},
      {"phone: the primary, unfilled, even with an Edge",
       choice(PlacementMode::kPhone, std::nullopt, std::nullopt, true),
       ScreenList{edge, primary},
       {primary, false},
       primary_windowed},
      {"no screen readable",
       choice(PlacementMode::kAuto, std::nullopt, std::nullopt, true),
       std::nullopt,
       {std::nullopt, false},
       {2560, 720}},
      {"no screen at all",
       choice(PlacementMode::kScreen, "E", "2560x720@1"),
       ScreenList{},
       {std::nullopt, false},
       {2560, 720}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimScreens screens;
    screens.set_screens(c.screens);
    // initial_target reads the screens through the SimScreens object, so a nullopt list exercises
    // the unreadable case.
    const InitialTarget target = initial_target(c.choice, screens);
    EXPECT_EQ(target, c.expected);
    const LogicalSize size = initial_inner_size(target);
    EXPECT_DOUBLE_EQ(size.width, c.size.width);
    EXPECT_DOUBLE_EQ(size.height, c.size.height);
  }
}

TEST(InitialTarget, FilledSizeIsTheScreenInLogicalPixels) {
  // A filled target divides the screen's pixels by its scale: 720/1.5 = 480 exactly. The width is
  // written as 2560/1.5 because it is not a finite decimal.
  const InitialTarget target{sim::make_screen("E", 2560, 720, 0, 0, 1.5), true};
  const LogicalSize size = initial_inner_size(target);
  EXPECT_DOUBLE_EQ(size.width, 2560 / 1.5);
  EXPECT_DOUBLE_EQ(size.height, 480);
}

}  // namespace
}  // namespace orvex
