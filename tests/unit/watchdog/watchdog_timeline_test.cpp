// The watchdog over stretches of simulated time: each table is one story of
// screens coming and going, and what the watchdog logs, does to the kiosk and
// saves at each pass.
#include <gtest/gtest.h>

#include "core/prefs/display_prefs.h"
#include "tests/support/kiosk_world.h"
#include "tests/support/watchdog_timeline.h"

namespace orvex::test {
namespace {

const std::string kOnTheEdge = R"(\\.\DISPLAY2 2560x720 at 1920,0)";

std::string repair_line(int attempt, const std::string& present, const std::string& target = kOnTheEdge) {
  return "display re-placing the window (attempt " + std::to_string(attempt) + "): it is on " + present +
         ", its screen is " + target + (attempt == 5 ? "; last quick attempt, then once a minute" : "");
}

const std::string kOffOnThePrimary = R"(\\.\DISPLAY1 at 0,0)";

// The repair lines of attempts first..last, the kiosk found on the primary.
std::vector<std::string> repair_lines_off_on_the_primary(int first, int last) {
  std::vector<std::string> lines;
  for (int attempt = first; attempt <= last; ++attempt)
    lines.push_back(repair_line(attempt, kOffOnThePrimary));
  return lines;
}

// Something pushed the kiosk onto the primary, and it refuses to be moved back.
void stuck_on_the_primary(KioskWorld& world) {
  world.kiosk->move_by_world(0, 0);
  world.kiosk->refuse_operations(true);
}

// Asleep from 3 s to 123 s, and the kiosk woke up stuck on the primary: the
// wake-up line and a first attempt.
std::vector<TimelineStep> woke_after_two_minutes_stuck_on_the_primary(
    const std::vector<std::string>& attempt) {
  return {
      {.what = "learn the layout", .at = 3},
      {.what = "asleep for two minutes; meanwhile the kiosk ended up stuck on the primary",
       .at = 123,
       .change = stuck_on_the_primary,
       .log = {"display woke after 120 s: checking the window is on its screen",
               repair_line(1, kOffOnThePrimary)},
       .ops = attempt},
  };
}

// The first 78 s of a kiosk stuck on the primary from 6 s on: five quick
// attempts 3 s apart, a minute of quiet, then the first slow attempt, logged.
std::vector<TimelineStep> stuck_until_the_first_slow_attempt(const std::vector<std::string>& attempt) {
  return {
      {.what = "learn the layout", .at = 3},
      {.what = "stuck on the primary: five quick attempts, 3 s apart",
       .at = 6,
       .through = 18,
       .change = stuck_on_the_primary,
       .log = repair_lines_off_on_the_primary(1, 5),
       .ops = repeated(5, attempt)},
      {.what = "nothing until a minute has passed", .at = 21, .through = 75},
      {.what = "the first slow attempt is logged",
       .at = 78,
       .log = {repair_line(6, kOffOnThePrimary)},
       .ops = attempt},
  };
}

TEST(WatchdogTimeline, EdgeUnpluggedAndPluggedBackInScreenMode) {
  KioskWorld world({primary_1080(), edge_at(1920)}, screen_prefs(kDisplay2, "2560x720@1"));
  world.start_kiosk();
  Timeline timeline(world);
  timeline.run({
      {.what = "the first pass only learns the layout", .at = 3, .visible = true},
      {.what = "the Edge is unplugged: hidden once, the page told",
       .at = 6,
       .change = [](KioskWorld& w) { w.screens.unplug(kDisplay2); },
       .ops = {R"(notice active=\\.\DISPLAY1 missing)", "hide", R"(notice active=\\.\DISPLAY1 missing)"},
       .file = R"(screen \\.\DISPLAY2 2560x720@1 windowed)",
       .visible = false},
      {.what = "nothing more while it is away", .at = 9, .through = 60, .visible = false},
      {.what = "plugged back in: shown and filled again",
       .at = 63,
       .change = [](KioskWorld& w) { w.screens.plug(edge_at(1920)); },
       .log = {"display the chosen screen is connected again: showing the window on it"},
       .ops = joined(
           {{R"(notice active=\\.\DISPLAY2)"}, edge_fill_ops(1920, 0), {R"(notice active=\\.\DISPLAY2)"}}),
       .file = R"(screen \\.\DISPLAY2 2560x720@1 windowed)",
       .visible = true},
      {.what = "and left alone on its screen", .at = 66, .through = 120, .visible = true},
  });
  EXPECT_TRUE(world.kiosk->state().fullscreen);
  EXPECT_EQ(world.kiosk->outer_position(), (PhysicalPosition{1920, 0}));
}

TEST(WatchdogTimeline, RenumberedEdgeIsFoundByItsShapeAndTheSavedIdFollowsIt) {
  KioskWorld world({primary_1080(kDisplay1), edge_at(1920, 0, kDisplay2)},
                   screen_prefs(kDisplay2, "2560x720@1"));
  world.start_kiosk();
  const std::string moved_message = R"(display the saved screen \\.\DISPLAY2 is now another screen; using )"
                                    R"(\\.\DISPLAY3 2560x720@1 (2560x720@1) instead)";
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "Windows renumbers: the primary is now DISPLAY2, the Edge DISPLAY3",
       .at = 6,
       .change =
           [](KioskWorld& w) {
             w.screens.set_screens(ScreenList{primary_1080(kDisplay2), edge_at(1920, 0, kDisplay3)});
           },
       .log = {moved_message},
       .ops = joined({{R"(notice active=\\.\DISPLAY3)"}, edge_fill_ops(1920, 0)}),
       .file = R"(screen \\.\DISPLAY3 2560x720@1 windowed)"},
      {.what = "the message is not repeated",
       .at = 9,
       .through = 60,
       .file = R"(screen \\.\DISPLAY3 2560x720@1 windowed)"},
      {.what = "renumbered back: followed silently (its old id is no longer there)",
       .at = 63,
       .change =
           [](KioskWorld& w) {
             w.screens.set_screens(ScreenList{primary_1080(kDisplay1), edge_at(1920, 0, kDisplay2)});
           },
       .ops = joined({{R"(notice active=\\.\DISPLAY2)"}, edge_fill_ops(1920, 0)}),
       .file = R"(screen \\.\DISPLAY2 2560x720@1 windowed)"},
      {.what = "the first situation again: logged again",
       .at = 66,
       .change =
           [](KioskWorld& w) {
             w.screens.set_screens(ScreenList{primary_1080(kDisplay2), edge_at(1920, 0, kDisplay3)});
           },
       .log = {moved_message},
       .ops = joined({{R"(notice active=\\.\DISPLAY3)"}, edge_fill_ops(1920, 0)}),
       .file = R"(screen \\.\DISPLAY3 2560x720@1 windowed)"},
  });
  // Only the monitor changed: every other field is as it was.
  EXPECT_EQ(world.file_text(), serialize_display_prefs(screen_prefs(kDisplay3, "2560x720@1")));
  EXPECT_EQ(world.live.get(), DisplayChoice::from_prefs(screen_prefs(kDisplay3, "2560x720@1")));
}

TEST(WatchdogTimeline, AnEdgeWhoseIdIsTakenByAnotherScreenIsAwaited) {
  KioskWorld world({primary_1080(), edge_at(1920)}, screen_prefs(kDisplay2, "2560x720@1"));
  world.start_kiosk();
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "the Edge goes and a 1920x1080 monitor takes its name",
       .at = 6,
       .change =
           [](KioskWorld& w) {
             w.screens.unplug(kDisplay2);
             w.screens.plug(sim::make_screen(kDisplay2, 1920, 1080, 1920, 0));
           },
       .log = {R"(display the saved screen \\.\DISPLAY2 is now another screen and the Edge (2560x720@1) )"
               R"(is not connected yet; waiting for it)"},
       .ops = {R"(notice active=\\.\DISPLAY2 missing)", "hide", R"(notice active=\\.\DISPLAY2 missing)"},
       .visible = false},
      {.what = "waiting quietly",
       .at = 9,
       .through = 60,
       .file = R"(screen \\.\DISPLAY2 2560x720@1 windowed)",
       .visible = false},
      {.what = "the Edge comes back as DISPLAY3: saved id re-pointed, shown on it",
       .at = 63,
       .change = [](KioskWorld& w) { w.screens.plug(edge_at(3840, 0, kDisplay3)); },
       .log =
           {R"(display the saved screen \\.\DISPLAY2 is now another screen; using \\.\DISPLAY3 2560x720@1 )"
            R"((2560x720@1) instead)",
            "display the chosen screen is connected again: showing the window on it"},
       .ops = joined(
           {{R"(notice active=\\.\DISPLAY2)"}, edge_fill_ops(3840, 0), {R"(notice active=\\.\DISPLAY3)"}}),
       .file = R"(screen \\.\DISPLAY3 2560x720@1 windowed)",
       .visible = true},
      {.what = "settled", .at = 66, .through = 90},
  });
  EXPECT_FALSE(world.state.waiting_for_screen.load());
}

TEST(WatchdogTimeline, AfterATwoMinuteSleepQuickAttemptsDoNotRunOutForHalfAMinute) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  const auto attempt = refused(edge_fill_ops(1920, 0));
  Timeline timeline(world);
  timeline.run(woke_after_two_minutes_stuck_on_the_primary(attempt));
  timeline.run({
      {.what = "every pass of the next 30 s is a first attempt",
       .at = 126,
       .through = 150,
       .log = repeated(9, {repair_line(1, kOffOnThePrimary)}),
       .ops = repeated(9, attempt)},
      {.what = "then the count goes on",
       .at = 153,
       .through = 162,
       .log = repair_lines_off_on_the_primary(2, 5),
       .ops = repeated(4, attempt)},
      {.what = "quiet for a minute", .at = 165, .through = 219},
      {.what = "a minute after the fifth",
       .at = 222,
       .log = {repair_line(6, kOffOnThePrimary)},
       .ops = attempt},
      {.what = "a new monitor changes the layout: the count starts again",
       .at = 225,
       .change = [](KioskWorld& w) { w.screens.plug(sim::make_screen(kDisplay3, 1920, 1080, -1920, 0)); },
       .log = {repair_line(1, kOffOnThePrimary)},
       .ops = joined({{R"(notice active=\\.\DISPLAY1)"}, attempt})},
      {.what = "and goes on from there",
       .at = 228,
       .log = {repair_line(2, kOffOnThePrimary)},
       .ops = attempt},
  });
}

TEST(WatchdogTimeline, AKioskThatCannotBeMovedBackIsTriedFiveTimesThenOnceAMinute) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  const auto attempt = refused(edge_fill_ops(1920, 0));
  Timeline timeline(world);
  timeline.run(stuck_until_the_first_slow_attempt(attempt));
  timeline.run({
      {.what = "quiet", .at = 81, .through = 135},
      {.what = "the next slow attempt is made but not logged", .at = 138, .ops = attempt},
      {.what = "a minute apart, unlogged, for half an hour", .at = 141, .through = 1875, .skip_ops = true},
      {.what = "30 minutes after the last logged one",
       .at = 1878,
       .log = {repair_line(36, kOffOnThePrimary)},
       .ops = attempt},
      {.what = "the window obeys again: the next slow attempt puts it back, unlogged",
       .at = 1881,
       .through = 1938,
       .change = [](KioskWorld& w) { w.kiosk->refuse_operations(false); },
       .ops = edge_fill_ops(1920, 0)},
      {.what = "on its screen: the count is cleared", .at = 1941, .through = 1950},
      {.what = "moved off again: quick attempts again",
       .at = 1953,
       .change = [](KioskWorld& w) { w.kiosk->move_by_world(0, 0); },
       .log = {repair_line(1, kOffOnThePrimary)},
       .ops = edge_fill_ops(1920, 0)},
  });
}

// Hidden from the tray in the middle of its quick attempts, the kiosk is left
// alone; shown again and still stuck, it gets all five quick attempts anew
// rather than the two that were left.
TEST(WatchdogTimeline, AKioskHiddenMidRepairStartsItsAttemptsAgainWhenShown) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  const auto attempt = refused(edge_fill_ops(1920, 0));
  const auto by_the_user = [](bool show) {
    return [show](KioskWorld& w) {
      w.kiosk->refuse_operations(false);
      show ? w.kiosk->show() : w.kiosk->hide();
      w.kiosk->refuse_operations(true);
    };
  };
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "stuck on the primary: three quick attempts",
       .at = 6,
       .through = 12,
       .change = stuck_on_the_primary,
       .log = repair_lines_off_on_the_primary(1, 3),
       .ops = repeated(3, attempt)},
      {.what = "hidden by the user: left alone",
       .at = 15,
       .through = 21,
       .change = by_the_user(false),
       .skip_ops = true,
       .visible = false},
      {.what = "shown by the user, still stuck: the first attempt again",
       .at = 24,
       .change = by_the_user(true),
       .log = {repair_line(1, kOffOnThePrimary)},
       .skip_ops = true},
  });
}

TEST(WatchdogTimeline, AClockSetBackwardsIsNoMinutePassedAndDoesNotSilenceTheRepairMessage) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  const auto attempt = refused(edge_fill_ops(1920, 0));
  Timeline timeline(world);
  timeline.run(stuck_until_the_first_slow_attempt(attempt));
  timeline.run({
      {.what = "the clock is set three minutes back: no minute has passed until a minute after that attempt",
       .at = -102,
       .through = 135},
      {.what = "the next slow attempt, within 30 minutes of the logged one", .at = 138, .ops = attempt},
      {.what = "set back further, and a monitor is connected: quick attempts again",
       .at = -200,
       .through = -188,
       .change = [](KioskWorld& w) { w.screens.plug(sim::make_screen(kDisplay3, 1920, 1080, -1920, 0)); },
       .log = repair_lines_off_on_the_primary(1, 5),
       .ops = joined({{R"(notice active=\\.\DISPLAY1)"}, repeated(5, attempt)})},
      {.what = "quiet for a minute", .at = -185, .through = -131},
      {.what = "a slow attempt earlier by the clock than the last logged one is logged",
       .at = -128,
       .log = {repair_line(6, kOffOnThePrimary)},
       .ops = attempt},
      {.what = "quiet again", .at = -125, .through = -71},
      {.what = "and the rationing goes on from it", .at = -68, .ops = attempt},
  });
}

TEST(WatchdogTimeline, AClockSetBackwardsAfterAWakeUpKeepsOnlyWhatWasLeftOfTheHalfMinute) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  const auto attempt = refused(edge_fill_ops(1920, 0));
  Timeline timeline(world);
  timeline.run(woke_after_two_minutes_stuck_on_the_primary(attempt));
  timeline.run({
      {.what = "a first attempt again", .at = 126, .log = {repair_line(1, kOffOnThePrimary)}, .ops = attempt},
      {.what = "the clock is set ten minutes back: the 27 s left still hold the count",
       .at = -474,
       .through = -450,
       .log = repeated(9, {repair_line(1, kOffOnThePrimary)}),
       .ops = repeated(9, attempt)},
      {.what = "then the count goes on",
       .at = -447,
       .through = -438,
       .log = repair_lines_off_on_the_primary(2, 5),
       .ops = repeated(4, attempt)},
      {.what = "and the quick attempts have run out", .at = -435, .through = -381},
  });
}

TEST(WatchdogTimeline, ClockJumpsAndPassesEndingEarlyAreNotWakeUps) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  Timeline timeline(world);
  timeline.run({
      {.what = "a pass", .at = 3},
      {.what = "exactly 20 s later: no wake-up", .at = 23},
      {.what = "20.5 s later: a wake-up",
       .at = 43.5,
       .log = {"display woke after 20 s: checking the window is on its screen"}},
      {.what = "the clock set backwards", .at = 30},
      {.what = "25 s after the backwards pass",
       .at = 55,
       .log = {"display woke after 25 s: checking the window is on its screen"}},
  });
}

struct EarlyEnd {
  std::string name;
  std::function<void(KioskWorld&)> arrange;
};

TEST(WatchdogTimeline, PassesThatEndEarlyStillMoveThePreviousTimeOn) {
  const std::vector<EarlyEnd> cases = {
      {"phone mode", [](KioskWorld& w) { w.live.publish(mode_prefs(PlacementMode::kPhone)); }},
      {"remote desktop",
       [](KioskWorld& w) {
         w.state.hide_on_rdp_on = true;
         w.desktop.set_remote_session(true);
       }},
      {"home bubble", [](KioskWorld& w) { w.state.collapsed_to_bubble = true; }},
  };
  for (const auto& early : cases) {
    SCOPED_TRACE(early.name);
    KioskWorld world({primary_1080(), edge_at(1920)});
    world.start_kiosk();
    early.arrange(world);
    Timeline timeline(world);
    timeline.run({{.what = "every 3 s for a minute", .at = 3, .through = 63, .skip_ops = true}});
  }
}

TEST(WatchdogTimeline, AGameMovingTheKioskGetsFiveNudgesAndNoFocusChange) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  const NativeHandle game = world.desktop.add_foreign_window(Rect{0, 0, 1920, 1080});
  world.desktop.bring_to_front(game);
  world.state.game_in_front = true;
  const auto game_moves_the_kiosk = [](KioskWorld& w) { w.kiosk->move_by_world(0, 0); };
  const std::string nudge = "desktop: set window pos kiosk 1920,0 2560x720 flags 0x214";
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "the game keeps moving it: nudged back five times, silently",
       .at = 6,
       .through = 18,
       .change = game_moves_the_kiosk,
       .change_every_pass = true,
       .ops = repeated(5, {nudge})},
      {.what = "then left alone while the game runs",
       .at = 21,
       .through = 60,
       .change = game_moves_the_kiosk,
       .change_every_pass = true},
      {.what = "the game ends; the kiosk is still off, but no minute has passed since the last nudge",
       .at = 63,
       .through = 75,
       .change = [](KioskWorld& w) { w.state.game_in_front = false; }},
      {.what = "a minute after the last nudge: repaired without taking the focus",
       .at = 78,
       .log = {repair_line(6, kOffOnThePrimary)},
       .ops = edge_fill_ops(1920, 0, /*focus=*/false)},
  });
  EXPECT_EQ(world.desktop.foreground_window(), game);
  EXPECT_EQ(world.kiosk->outer_position(), (PhysicalPosition{1920, 0}));
}

TEST(WatchdogTimeline, RemoteDesktopHidesOnceAndTheEndOfItPlacesAgain) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  world.state.hide_on_rdp_on = true;
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "a remote-desktop connection starts",
       .at = 6,
       .change = [](KioskWorld& w) { w.desktop.set_remote_session(true); },
       .ops = {"hide"},
       .visible = false},
      {.what = "each pass ends there: no topmost fix, no layout notice",
       .at = 9,
       .through = 30,
       .change =
           [](KioskWorld& w) {
             w.kiosk->set_ex_style(kExStyleTopmost);
             w.screens.plug(sim::make_screen(kDisplay3, 1920, 1080, -1920, 0));
           },
       .visible = false},
      {.what = "the connection ends: placed again, then the rest of the pass",
       .at = 33,
       .change = [](KioskWorld& w) { w.desktop.set_remote_session(false); },
       .ops = joined({edge_fill_ops(1920, 0),
                      {"desktop: set window pos kiosk not-topmost 0,0 0x0 flags 0x13", "always on top off",
                       R"(notice active=\\.\DISPLAY2)"},
                      edge_fill_ops(1920, 0)}),
       .visible = true},
      {.what = "settled", .at = 36, .through = 45},
  });
  EXPECT_FALSE(world.state.hidden_for_remote.load());
}

TEST(WatchdogTimeline, RemoteDesktopWithHidingSwitchedOffChangesNothing) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "remote session, switch off",
       .at = 6,
       .through = 30,
       .change = [](KioskWorld& w) { w.desktop.set_remote_session(true); },
       .visible = true},
  });
}

TEST(WatchdogTimeline, AWindowedKioskDraggedByTheUserStaysUntilTheLayoutChanges) {
  KioskWorld world({primary_1080(), edge_at(1920)}, screen_prefs(kDisplay1, "1920x1080@1"));
  world.start_kiosk();
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "dragged onto the Edge by the user: left there",
       .at = 6,
       .through = 120,
       .change = [](KioskWorld& w) { w.kiosk->move_by_world(2200, 100); }},
      {.what = "a monitor is connected: back as a window on its screen",
       .at = 123,
       .change = [](KioskWorld& w) { w.screens.plug(sim::make_screen(kDisplay3, 1920, 1080, -1920, 0)); },
       .ops = {R"(notice active=\\.\DISPLAY2)", "fullscreen off", "decorations on", "taskbar on",
               "size 1689.6x915.2", "move 0,0", "center", "focus"}},
      {.what = "settled", .at = 126, .through = 150},
  });
}

TEST(WatchdogTimeline, AFilledKioskStillOnItsScreenIsPlacedAgainOnceWhenTheLayoutChanges) {
  KioskWorld world({primary_1080(), sim::make_screen(kDisplay2, 2560, 1440, 1920, 0)},
                   screen_prefs(kDisplay2, "2560x1440@1", /*fullscreen=*/true));
  world.start_kiosk();
  const NativeHandle browser = world.desktop.add_foreign_window(Rect{0, 0, 800, 600});
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "a monitor is connected while another window is in front: filled again, with focus",
       .at = 6,
       .change =
           [browser](KioskWorld& w) {
             w.desktop.bring_to_front(browser);
             w.screens.plug(sim::make_screen(kDisplay3, 1920, 1080, -1920, 0));
           },
       .ops = {R"(notice active=\\.\DISPLAY2)", "show", "fullscreen off", "decorations on", "taskbar on",
               "move 1920,0", "fullscreen on", "focus"}},
      {.what = "once", .at = 9, .through = 30},
  });
}

TEST(WatchdogTimeline, AutoModeWithoutReadableScreensShowsTheKioskWhenTheyReturn) {
  KioskWorld world(ScreenList{});
  world.screens.set_screens(std::nullopt);
  world.start_kiosk();
  EXPECT_TRUE(world.state.waiting_for_screen.load());
  EXPECT_FALSE(world.kiosk->state().visible);
  Timeline timeline(world);
  timeline.run({
      {.what = "still unreadable", .at = 3, .through = 30, .visible = false},
      {.what = "the screens can be read",
       .at = 33,
       .change =
           [](KioskWorld& w) {
             w.screens.set_screens(ScreenList{primary_1080(), edge_at(1920)});
           },
       .log = {"display the screens can be read again: showing the window"},
       .ops = joined({edge_fill_ops(1920, 0), {R"(notice active=\\.\DISPLAY2)"}}),
       .visible = true},
      {.what = "said once", .at = 36, .through = 60, .visible = true},
  });
}

TEST(WatchdogTimeline, TopmostIsDroppedWhateverSetIt) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  world.state.kiosk_handle = *world.kiosk->native_handle();
  Timeline timeline(world);
  timeline.run({
      {.what = "nothing to drop", .at = 3},
      {.what = "something made the kiosk topmost",
       .at = 6,
       .change = [](KioskWorld& w) { w.kiosk->set_ex_style(kExStyleTopmost | kExStyleNoActivate); },
       .ops = {"desktop: set window pos kiosk not-topmost 0,0 0x0 flags 0x13", "always on top off"}},
      {.what = "dropped once", .at = 9},
  });
  EXPECT_EQ(world.kiosk->ex_style(), kExStyleNoActivate);
}

TEST(WatchdogTimeline, TheHomeBubbleEndsEachPassBeforeAnyRepair) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  Timeline timeline(world);
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "collapsed into the bubble, which sits on the primary",
       .at = 6,
       .through = 90,
       .change =
           [](KioskWorld& w) {
             w.state.collapsed_to_bubble = true;
             w.kiosk->move_by_world(100, 100);
             w.screens.plug(sim::make_screen(kDisplay3, 1920, 1080, -1920, 0));
           }},
      {.what = "restored: the layout change is noticed and the kiosk goes back",
       .at = 93,
       .change = [](KioskWorld& w) { w.state.collapsed_to_bubble = false; },
       .log = {repair_line(1, R"(\\.\DISPLAY1 at 0,0)")},
       .ops = joined({{R"(notice active=\\.\DISPLAY1)"}, edge_fill_ops(1920, 0)})},
  });
}

TEST(WatchdogTimeline, TheThreadEndsWhenTheKioskIsGone) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  Timeline timeline(world);
  timeline.run({
      {.what = "a pass", .at = 3},
      {.what = "the window was destroyed",
       .at = 6,
       .change = [](KioskWorld& w) { w.shell.destroy("main"); },
       .ends = true},
  });
}

TEST(WatchdogTimeline, PhoneModeIsLeftAlone) {
  KioskWorld world({primary_1080(), edge_at(1920)}, mode_prefs(PlacementMode::kPhone));
  world.start_kiosk();
  Timeline timeline(world);
  timeline.run({
      {.what = "screens change, the window moves: nothing",
       .at = 3,
       .through = 90,
       .change =
           [](KioskWorld& w) {
             w.screens.unplug(kDisplay2);
             w.kiosk->set_ex_style(kExStyleTopmost);
           },
       .visible = false},
  });
}

struct TrayHideCase {
  std::string name;
  std::optional<DisplayPrefs> prefs;
  std::string notice;
};

// The tray's Hide is no hidden state the watchdog ends: a new layout, or the
// kiosk found off its screen, leaves it hidden until the user shows it.
TEST(WatchdogTimeline, AKioskHiddenFromTheTrayStaysHiddenThroughLayoutChanges) {
  const std::vector<TrayHideCase> cases = {
      {"auto on the Edge", std::nullopt, R"(notice active=\\.\DISPLAY2)"},
      {"screen mode on the Edge", screen_prefs(kDisplay2, "2560x720@1"), R"(notice active=\\.\DISPLAY2)"},
      {"screen mode, full screen on the primary", screen_prefs(kDisplay1, "1920x1080@1", true),
       R"(notice active=\\.\DISPLAY1)"},
      {"screen mode, a window on the primary", screen_prefs(kDisplay1, "1920x1080@1"),
       R"(notice active=\\.\DISPLAY1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KioskWorld world({primary_1080(), edge_at(1920)}, c.prefs);
    world.start_kiosk();
    Timeline timeline(world);
    timeline.run({
        {.what = "learn the layout", .at = 3},
        {.what = "hidden from the tray",
         .at = 4,
         .change = [](KioskWorld& w) { w.kiosk->hide(); },
         .ops = {"hide"},
         .visible = false},
        {.what = "a monitor is connected: the page is told, the kiosk stays hidden",
         .at = 6,
         .change = [](KioskWorld& w) { w.screens.plug(sim::make_screen(kDisplay3, 1920, 1080, -1920, 0)); },
         .ops = {c.notice},
         .visible = false},
        {.what = "found off its screen: still hidden, nothing repaired",
         .at = 9,
         .through = 120,
         .change = [](KioskWorld& w) { w.kiosk->move_by_world(-1800, 100); },
         .visible = false},
    });
    EXPECT_EQ(timeline.watchdog().attempts(), 0u);
    world.placement.show_by_hand();
    EXPECT_TRUE(world.kiosk->state().visible);
  }
}

TEST(WatchdogTimeline, TheEndOfARemoteSessionBringsACollapsedKioskBackAsTheBubble) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  world.state.hide_on_rdp_on = true;
  world.state.collapsed_to_bubble = true;
  Timeline timeline(world);
  timeline.run({
      {.what = "a remote-desktop connection starts",
       .at = 3,
       .change = [](KioskWorld& w) { w.desktop.set_remote_session(true); },
       .ops = {"hide"},
       .visible = false},
      {.what = "it ends: shown as it was, not placed",
       .at = 6,
       .change = [](KioskWorld& w) { w.desktop.set_remote_session(false); },
       .ops = {"show"},
       .visible = true},
      {.what = "left alone", .at = 9, .through = 30},
  });
  EXPECT_TRUE(world.state.collapsed_to_bubble.load());
}

// After a stuck kiosk's screen went away and came back, the next misplacement
// gets its five quick attempts again.
TEST(WatchdogTimeline, TheAttemptsStartAgainWhenTheChosenScreenComesBack) {
  KioskWorld world({primary_1080(), edge_at(1920)}, screen_prefs(kDisplay2, "2560x720@1"));
  world.start_kiosk();
  Timeline timeline(world);
  const auto attempt = refused(edge_fill_ops(1920, 0));
  timeline.run({
      {.what = "learn the layout", .at = 3},
      {.what = "stuck on the primary: three attempts",
       .at = 6,
       .through = 12,
       .change = stuck_on_the_primary,
       .log = repair_lines_off_on_the_primary(1, 3),
       .skip_ops = true},
      {.what = "the Edge goes",
       .at = 15,
       .change = [](KioskWorld& w) { w.screens.unplug(kDisplay2); },
       .skip_ops = true},
      {.what = "the Edge comes back",
       .at = 18,
       .change = [](KioskWorld& w) { w.screens.plug(edge_at(1920)); },
       .log = {"display the chosen screen is connected again: showing the window on it"},
       .skip_ops = true},
  });
  EXPECT_EQ(timeline.watchdog().attempts(), 0u);
}

}  // namespace
}  // namespace orvex::test
