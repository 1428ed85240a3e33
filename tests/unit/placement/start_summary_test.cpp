// The start summary line: how the shell was started, the saved choice, the
// screens and where the kiosk went.
#include <gtest/gtest.h>

#include "tests/support/kiosk_world.h"

namespace orvex::test {
namespace {

// One row of the table: screens is what the simulated screens report (nullopt means none could be
// read), prefs is the saved settings (nullopt means nothing saved), at_login is how the shell was
// started, and expected is the summary text after the "display " prefix.
struct SummaryCase {
  std::string name;
  std::optional<ScreenList> screens;
  std::optional<DisplayPrefs> prefs;
  bool at_login;
  std::string expected;
};

TEST(StartSummary, SaysHowWhereAndWhatBecameOfTheKiosk) {
  const ScreenInfo uhd = sim::make_screen(kDisplay1, 3840, 2160, 0, 0, 1.5);
  const ScreenInfo laptop = sim::make_screen(kDisplay1, 1920, 1080, 0, 0, 1.25);
  // With no device name the summary prints this screen as "?", and the scale it is given by
  // default shows as @1.
  const ScreenInfo unnamed = sim::make_screen(std::nullopt, 1920, 1080, 0, 0);
  DisplayPrefs no_fingerprint = screen_prefs(kDisplay1, "", true);
  // The fingerprint is reset after the prefs are built, so the saved screen has none; the summary
  // shows that as "(-)" after the monitor name.
  no_fingerprint.monitor_fingerprint.reset();
  // The last two cases differ only in nullopt versus an empty list, and both give "screens: none
  // readable" with the kiosk hidden.
  const std::vector<SummaryCase> cases = {
      {"an Edge beside a 4K primary", ScreenList{uhd, edge_at(3840)}, std::nullopt, false,
       R"(started by hand; show on: automatic; screens: \\.\DISPLAY1 3840x2160@1.5 at 0,0, )"
       R"(\\.\DISPLAY2 2560x720@1 at 3840,0; placed: kiosk on 2560x720@1)"},
      {"at login on a laptop screen as a window", ScreenList{laptop}, std::nullopt, true,
       R"(started at login; show on: automatic; screens: \\.\DISPLAY1 1920x1080@1.25 at 0,0; )"
       R"(placed: window on 1920x1080@1.25)"},
      {"full screen on a screen without a name", ScreenList{unnamed}, mode_prefs(PlacementMode::kAuto, true),
       false,
       "started by hand; show on: automatic; screens: ? 1920x1080@1 at 0,0; placed: full screen on "
       "1920x1080@1"},
      {"the saved Edge is not connected", ScreenList{laptop}, screen_prefs(kDisplay2, "2560x720@1"), true,
       R"(started at login; show on: screen \\.\DISPLAY2 (2560x720@1); screens: \\.\DISPLAY1 1920x1080@1.25 )"
       R"(at 0,0; placed: hidden until its screen is connected)"},
      {"a saved screen without a fingerprint", ScreenList{primary_1080()}, no_fingerprint, false,
       R"(started by hand; show on: screen \\.\DISPLAY1 (-); screens: \\.\DISPLAY1 1920x1080@1 at 0,0; )"
       R"(placed: full screen on 1920x1080@1)"},
      {"phone", ScreenList{primary_1080(), edge_at(1920)}, mode_prefs(PlacementMode::kPhone), true,
       R"(started at login; show on: phone; screens: \\.\DISPLAY1 1920x1080@1 at 0,0, \\.\DISPLAY2 2560x720@1 )"
       R"(at 1920,0; placed: nothing (phone))"},
      {"no screen readable", std::nullopt, std::nullopt, false,
       "started by hand; show on: automatic; screens: none readable; placed: hidden until its screen is "
       "connected"},
      {"no screen at all", ScreenList{}, std::nullopt, false,
       "started by hand; show on: automatic; screens: none readable; placed: hidden until its screen is "
       "connected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The world is built with no screens and then takes the case's optional list through
    // set_screens, so the unreadable (nullopt) case can be set too.
    KioskWorld world(ScreenList{}, c.prefs);
    world.screens.set_screens(c.screens);
    world.start_kiosk();
    // The kiosk is started first so the summary can say where it went; the log must then hold
    // exactly this one line.
    world.placement.log_start_summary(c.at_login);
    EXPECT_EQ(world.log.lines(), std::vector<std::string>{"display " + c.expected});
  }
}

}  // namespace
}  // namespace orvex::test
