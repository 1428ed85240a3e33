// Placement on the simulated platform: the decision, the window operations in
// their order, and the user's changes with what they save and tell.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "core/placement/kiosk_placement.h"
#include "core/prefs/display_prefs.h"
#include "tests/support/kiosk_world.h"
#include "tests/support/watchdog_timeline.h"

namespace orvex::test {
namespace {

using Ops = std::vector<std::string>;

const ScreenInfo kPrimary = primary_1080();
const ScreenInfo kEdge = edge_at(1920);

DisplayChoice choice_of(const DisplayPrefs& prefs) {
  return DisplayChoice::from_prefs(prefs);
}

struct ComputeCase {
  std::string name;
  std::optional<ScreenList> screens;
  DisplayPrefs prefs;
  PlacementTarget expected;
};

TEST(ComputeTarget, FollowsTheModeAndTheConnectedScreens) {
  const ScreenInfo named_edge = sim::make_screen("XENEON EDGE", 1920, 1080, 1920, 0);
  const ScreenInfo right = sim::make_screen(kDisplay3, 1280, 1024, 1920, 0);
  const ScreenInfo away = sim::make_screen(kDisplay3, 1280, 1024, 5000, 0);
  const ScreenInfo bigger_display2 = sim::make_screen(kDisplay2, 2560, 1440, 1920, 0);
  const std::vector<ComputeCase> cases = {
      {"auto with an Edge", ScreenList{kPrimary, kEdge}, mode_prefs(PlacementMode::kAuto),
       PlacementTarget::edge(kEdge)},
      {"auto: a screen named as an Edge counts as one", ScreenList{kPrimary, named_edge},
       mode_prefs(PlacementMode::kAuto), PlacementTarget::edge(named_edge)},
      {"auto without an Edge: the saved screen, as saved", ScreenList{kPrimary, right},
       [&] {
         auto p = mode_prefs(PlacementMode::kAuto, true);
         p.monitor = kDisplay3;
         return p;
       }(),
       PlacementTarget::on_screen(right, true)},
      {"auto without an Edge, saved screen gone: the primary", ScreenList{kPrimary},
       [&] {
         auto p = mode_prefs(PlacementMode::kAuto);
         p.monitor = kDisplay3;
         return p;
       }(),
       PlacementTarget::on_screen(kPrimary, false)},
      {"auto without a primary: the first screen", ScreenList{away}, mode_prefs(PlacementMode::kAuto),
       PlacementTarget::on_screen(away, false)},
      {"auto with no screen", ScreenList{}, mode_prefs(PlacementMode::kAuto), PlacementTarget::hidden(true)},
      {"auto with the screens unreadable", std::nullopt, mode_prefs(PlacementMode::kAuto, true),
       PlacementTarget::hidden(true)},
      {"screen mode, the saved Edge", ScreenList{kPrimary, kEdge}, screen_prefs(kDisplay2, "2560x720@1"),
       PlacementTarget::edge(kEdge)},
      {"screen mode, an ordinary screen, full screen", ScreenList{kPrimary, kEdge},
       screen_prefs(kDisplay1, "1920x1080@1", true), PlacementTarget::on_screen(kPrimary, true)},
      {"screen mode, reshaped: kept", ScreenList{kPrimary, bigger_display2},
       screen_prefs(kDisplay2, "3440x1440@1"), PlacementTarget::on_screen(bigger_display2, false)},
      {"screen mode, missing", ScreenList{kPrimary}, screen_prefs(kDisplay2, "2560x720@1"),
       PlacementTarget::hidden(true)},
      {"screen mode, unreadable", std::nullopt, screen_prefs(kDisplay2, "2560x720@1"),
       PlacementTarget::hidden(true)},
      {"phone", ScreenList{kPrimary, kEdge}, mode_prefs(PlacementMode::kPhone),
       PlacementTarget::hidden(false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KioskWorld world(ScreenList{});
    world.screens.set_screens(c.screens);
    EXPECT_EQ(world.placement.compute_target(choice_of(c.prefs)), c.expected);
  }
}

struct ApplyCase {
  std::string name;
  std::function<void(KioskWorld&)> arrange;
  PlacementTarget target;
  Ops ops;
  bool waiting_after = false;
  bool visible_after = true;
};

TEST(ApplyTarget, RunsTheWindowOperationsInTheirOrder) {
  const ScreenInfo ordinary = sim::make_screen(kDisplay3, 1280, 1024, -1280, 0);
  const auto nothing = [](KioskWorld&) {};
  const std::vector<ApplyCase> cases = {
      {"Edge: borderless, no taskbar button, focused", nothing, PlacementTarget::edge(kEdge),
       edge_fill_ops(1920, 0)},
      {"Edge clears waiting before it decides to show",
       [](KioskWorld& w) { w.state.waiting_for_screen = true; }, PlacementTarget::edge(kEdge),
       edge_fill_ops(1920, 0)},
      {"Edge while hidden for remote desktop: placed but not shown",
       [](KioskWorld& w) { w.state.hidden_for_remote = true; }, PlacementTarget::edge(kEdge),
       edge_fill_ops(1920, 0, true, false)},
      {"Edge in phone mode: not shown",
       [](KioskWorld& w) { w.live.publish(mode_prefs(PlacementMode::kPhone)); }, PlacementTarget::edge(kEdge),
       edge_fill_ops(1920, 0, true, false)},
      {"Edge in phone mode shown by hand: shown",
       [](KioskWorld& w) {
         w.live.publish(mode_prefs(PlacementMode::kPhone));
         w.state.shown_by_hand = true;
       },
       PlacementTarget::edge(kEdge), edge_fill_ops(1920, 0)},
      {"a filled ordinary screen keeps frame and taskbar button",
       nothing,
       PlacementTarget::on_screen(ordinary, true),
       {"show", "fullscreen off", "decorations on", "taskbar on", "move -1280,0", "fullscreen on", "focus"}},
      {"a window on an ordinary screen",
       nothing,
       PlacementTarget::on_screen(ordinary, false),
       {"show", "fullscreen off", "decorations on", "taskbar on", "size 1126.4x901.12", "move -1280,0",
        "center", "focus"}},
      {"hidden until the screen returns", nothing, PlacementTarget::hidden(true), {"hide"}, true, false},
      {"hidden until the screen returns, already waiting: hidden only once",
       [](KioskWorld& w) { w.state.waiting_for_screen = true; },
       PlacementTarget::hidden(true),
       {},
       true,
       true},
      {"hidden until the screen returns but shown by hand: stays",
       [](KioskWorld& w) { w.state.shown_by_hand = true; },
       PlacementTarget::hidden(true),
       {},
       true,
       true},
      {"phone: hidden", nothing, PlacementTarget::hidden(false), {"hide"}, false, false},
      {"phone shown by hand: a window on the screen that holds it",
       [](KioskWorld& w) { w.state.shown_by_hand = true; },
       PlacementTarget::hidden(false),
       {"fullscreen off", "decorations on", "taskbar on", "size 2252.8x633.6", "move 1920,0", "center",
        "focus"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KioskWorld world({kPrimary, kEdge});
    world.start_kiosk();
    c.arrange(world);
    world.placement.apply_target(c.target);
    EXPECT_EQ(world.ops(), c.ops);
    EXPECT_EQ(world.state.waiting_for_screen.load(), c.waiting_after);
    EXPECT_EQ(world.kiosk->state().visible, c.visible_after);
  }
}

TEST(ApplyTarget, TwoCallersHidingForAMissingScreenHideOnce) {
  for (int round = 0; round < 20; ++round) {
    KioskWorld world({kPrimary, kEdge});
    world.start_kiosk();
    std::thread first([&] { world.placement.apply_target(PlacementTarget::hidden(true)); });
    std::thread second([&] { world.placement.apply_target(PlacementTarget::hidden(true)); });
    first.join();
    second.join();
    EXPECT_EQ(world.ops(), Ops{"hide"});
  }
}

TEST(ApplyTarget, WithoutAKioskNothingHappens) {
  KioskWorld world({kPrimary, kEdge});
  world.placement.apply_target(PlacementTarget::edge(kEdge));
  world.placement.place_kiosk();
  world.placement.show_by_hand();
  world.placement.set_placement_mode(PlacementMode::kPhone, true);
  world.placement.choose_screen(kDisplay1);
  world.placement.choose_screen_with_fullscreen(kDisplay1, true);
  world.placement.send_display_notice();
  EXPECT_EQ(world.ops(), Ops{});
  EXPECT_EQ(world.file(), "none");
  EXPECT_EQ(world.sign_in_syncs(), 0);
}

struct FullscreenCase {
  std::string name;
  ScreenList screens;
  std::optional<DisplayPrefs> prefs;
  Ops ops;
  std::string file;
};

TEST(SetFullscreen, ChangesOnlyAKioskOnAnOrdinaryScreen) {
  const std::vector<FullscreenCase> cases = {
      {"auto on an Edge: nothing", {kPrimary, kEdge}, std::nullopt, {}, "none"},
      {"screen mode on the saved Edge: nothing",
       {kPrimary, kEdge},
       screen_prefs(kDisplay2, "2560x720@1"),
       {},
       R"(screen \\.\DISPLAY2 2560x720@1 windowed)"},
      {"screen mode waiting for its screen: nothing",
       {kPrimary},
       screen_prefs(kDisplay2, "2560x720@1"),
       {},
       R"(screen \\.\DISPLAY2 2560x720@1 windowed)"},
      {"phone: nothing", {kPrimary, kEdge}, mode_prefs(PlacementMode::kPhone), {}, "phone - - windowed"},
      {"auto on an ordinary screen: saved, placed, told",
       {kPrimary},
       std::nullopt,
       {"show", "fullscreen off", "decorations on", "taskbar on", "move 0,0", "fullscreen on", "focus",
        R"(notice active=\\.\DISPLAY1)"},
       "auto - - full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KioskWorld world(c.screens, c.prefs);
    world.start_kiosk();
    world.placement.set_fullscreen(true);
    EXPECT_EQ(world.ops(), c.ops);
    EXPECT_EQ(world.file(), c.file);
  }
}

TEST(ChooseScreen, SavesTheScreensIdShapeAndScreenModeThenPlacesAndTells) {
  KioskWorld world({kPrimary, kEdge});
  world.start_kiosk();
  world.state.shown_by_hand = true;
  world.placement.choose_screen(kDisplay1);
  EXPECT_EQ(world.file(), R"(screen \\.\DISPLAY1 1920x1080@1 windowed)");
  EXPECT_EQ(world.live.get(), choice_of(screen_prefs(kDisplay1, "1920x1080@1")));
  EXPECT_FALSE(world.state.shown_by_hand.load());
  EXPECT_EQ(world.ops(), (Ops{"show", "fullscreen off", "decorations on", "taskbar on", "size 1689.6x915.2",
                              "move 0,0", "center", "focus", R"(notice active=\\.\DISPLAY1)"}));
  EXPECT_EQ(world.sign_in_syncs(), 1);
}

TEST(ChooseScreen, ByItsRawNameStoresTheFingerprintIdWhenTheNameIsShared) {
  KioskWorld world({primary_1080(kDisplay1), sim::make_screen(kDisplay1, 2560, 1440, 1920, 0)});
  world.start_kiosk();
  world.placement.choose_screen(kDisplay1);
  EXPECT_EQ(world.file(), "screen fp:1920x1080@1+0,0 1920x1080@1 windowed");
}

TEST(ChooseScreen, AnUnknownKeyChangesNothing) {
  KioskWorld world({kPrimary, kEdge});
  world.start_kiosk();
  world.placement.choose_screen("\\\\.\\DISPLAY9");
  EXPECT_EQ(world.file(), "none");
  EXPECT_EQ(world.ops(), Ops{});
  EXPECT_EQ(world.sign_in_syncs(), 0);
}

TEST(ChooseScreen, WithAFullScreenValueSavesItEvenForAnUnknownKey) {
  KioskWorld world({kPrimary, kEdge});
  world.start_kiosk();
  world.placement.choose_screen_with_fullscreen("\\\\.\\DISPLAY9", true);
  EXPECT_EQ(world.file(), "auto - - full");
  EXPECT_TRUE(world.live.get().fullscreen);
  EXPECT_EQ(world.ops(), Ops{});

  world.placement.choose_screen_with_fullscreen(kDisplay1, false);
  EXPECT_EQ(world.file(), R"(screen \\.\DISPLAY1 1920x1080@1 windowed)");
}

struct PhoneCase {
  bool now;
  Ops ops;
  bool visible;
};

TEST(SetPlacementMode, PhoneHidesAtOnceOnlyWhenAskedTo) {
  for (const auto& c : std::vector<PhoneCase>{
           {false, {R"(notice active=\\.\DISPLAY2)"}, true},
           {true, {"hide", R"(notice active=\\.\DISPLAY2)"}, false},
       }) {
    SCOPED_TRACE(c.now ? "now=1" : "without now");
    KioskWorld world({kPrimary, kEdge});
    world.start_kiosk();
    world.state.shown_by_hand = true;
    world.state.waiting_for_screen = true;
    world.placement.set_placement_mode(PlacementMode::kPhone, c.now);
    EXPECT_EQ(world.ops(), c.ops);
    EXPECT_EQ(world.kiosk->state().visible, c.visible);
    EXPECT_EQ(world.file(), "phone - - windowed");
    EXPECT_FALSE(world.state.shown_by_hand.load());
    EXPECT_FALSE(world.state.waiting_for_screen.load());
    EXPECT_EQ(world.sign_in_syncs(), 1);
  }
}

TEST(SetPlacementMode, AutoPlacesTheKioskAgain) {
  KioskWorld world({kPrimary, kEdge}, mode_prefs(PlacementMode::kPhone));
  world.start_kiosk(/*visible=*/false);
  world.placement.set_placement_mode(PlacementMode::kAuto);
  EXPECT_EQ(world.ops(), joined({edge_fill_ops(1920, 0), {R"(notice active=\\.\DISPLAY2)"}}));
  EXPECT_TRUE(world.kiosk->state().visible);
  EXPECT_EQ(world.file(), "auto - - windowed");
  EXPECT_EQ(world.sign_in_syncs(), 1);
}

struct PhoneStartCase {
  std::string name;
  bool shown_by_hand;  // what start-up sets: placement phone without "--autostart"
  bool created_visible;
  bool visible;
  bool decorations;
};

TEST(PlaceKiosk, PhoneModeAtStartStaysHiddenAtLoginAndIsAWindowWhenStartedByHand) {
  for (const auto& c : std::vector<PhoneStartCase>{
           {"started at login", false, false, false, false},
           {"started by hand", true, true, true, true},
       }) {
    SCOPED_TRACE(c.name);
    KioskWorld world({kEdge, kPrimary}, mode_prefs(PlacementMode::kPhone));
    world.state.shown_by_hand = c.shown_by_hand;
    world.start_kiosk(c.created_visible);
    const auto state = world.kiosk->state();
    EXPECT_EQ(state.visible, c.visible);
    EXPECT_EQ(state.decorations, c.decorations);
    EXPECT_FALSE(state.fullscreen);
    // A window is placed on the screen that holds the kiosk, which opened on the primary.
    if (c.shown_by_hand) {
      EXPECT_EQ(world.kiosk->current_screen(), kPrimary);
    }
  }
}

struct WindowedScreenCase {
  std::string name;
  std::uint32_t width, height, work_height;  // a taskbar along the bottom
  std::string size_op;
  Rect window;  // where the kiosk ends up, in physical pixels
};

TEST(PlaceKiosk, AutoWithoutAnEdgeIsACentredWindowOfMostOfTheWorkArea) {
  for (const auto& c : std::vector<WindowedScreenCase>{
           {"1024x768, work area 1024x728", 1024, 768, 728, "size 901.12x640.64", {61, 43, 962, 684}},
           {"800x600, work area 800x560", 800, 600, 560, "size 704x492.8", {48, 33, 752, 526}},
           // Asked for the work area's width; the window's own minimum (640) still holds.
           {"600x400, work area 600x360", 600, 400, 360, "size 600x316.8", {-20, 21, 620, 338}},
       }) {
    SCOPED_TRACE(c.name);
    ScreenInfo screen = sim::make_screen(kDisplay1, c.width, c.height);
    screen.work_height = c.work_height;
    KioskWorld world({screen});
    world.start_kiosk();
    world.placement.place_kiosk();
    EXPECT_EQ(world.ops(), (Ops{"show", "fullscreen off", "decorations on", "taskbar on", c.size_op,
                                "move 0,0", "center", "focus"}));
    const auto state = world.kiosk->state();
    EXPECT_EQ((Rect{state.x, state.y, state.x + static_cast<std::int32_t>(state.width),
                    state.y + static_cast<std::int32_t>(state.height)}),
              c.window);
    EXPECT_TRUE(state.decorations);
    EXPECT_FALSE(state.fullscreen);
  }
}

TEST(ShowByHand, ShowsAPhoneModeKioskAsAWindowOnThePrimary) {
  KioskWorld world({kEdge, kPrimary}, mode_prefs(PlacementMode::kPhone));
  world.start_kiosk(/*visible=*/false);
  world.placement.show_by_hand();
  EXPECT_EQ(world.ops(), (Ops{"show", "fullscreen off", "decorations on", "taskbar on", "size 1689.6x915.2",
                              "move 0,0", "center", "focus", "unminimize", "focus"}));
  EXPECT_TRUE(world.state.shown_by_hand.load());
  EXPECT_TRUE(world.kiosk->state().visible);
}

// An idle guard waits for its bell while the kiosk is hidden: every way the
// shell shows the kiosk rings it, and a placement that keeps it hidden does not.
TEST(ShowByHand, EveryShowingOfTheKioskRingsTheGuardsBellAndHidingDoesNot) {
  struct Case {
    std::string name;
    DisplayPrefs prefs;
    std::function<void(KioskPlacement&)> act;
    bool rings;
  };
  const std::vector<Case> cases = {
      {"tray Show of a phone-mode kiosk", mode_prefs(PlacementMode::kPhone),
       [](KioskPlacement& p) { p.show_by_hand(); }, true},
      {"placed on its Edge", DisplayPrefs{},
       [](KioskPlacement& p) { p.apply_target(PlacementTarget::edge(kEdge)); }, true},
      {"kept hidden for a missing screen", DisplayPrefs{},
       [](KioskPlacement& p) { p.apply_target(PlacementTarget::hidden(true)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KioskWorld world({kEdge, kPrimary}, c.prefs);
    world.start_kiosk(/*visible=*/false);
    const auto before = world.state.guards_bell.rings();
    c.act(world.placement);
    EXPECT_EQ(world.state.guards_bell.rings() > before, c.rings);
  }
}

TEST(ShowByHand, ShowsAKioskWaitingForItsScreenOnThePrimary) {
  KioskWorld world({kPrimary}, screen_prefs(kDisplay2, "2560x720@1"));
  world.start_kiosk();
  ASSERT_FALSE(world.kiosk->state().visible);
  world.placement.show_by_hand();
  EXPECT_TRUE(world.kiosk->state().visible);
  EXPECT_EQ(world.ops().front(), "show");
  EXPECT_EQ(world.ops().back(), "focus");
  // The watchdog leaves a kiosk shown by hand alone while its screen is away.
  Timeline timeline(world);
  timeline.run({{.what = "passes", .at = 3, .through = 30, .visible = true}});
}

TEST(ShowByHand, OtherwiseAppliesTheTargetAndRaises) {
  KioskWorld world({kPrimary, kEdge});
  world.start_kiosk();
  world.placement.show_by_hand();
  EXPECT_EQ(world.ops(), joined({edge_fill_ops(1920, 0), {"unminimize", "focus"}}));
}

TEST(ResolveSavedScreen, LogsEachSituationOnceAndAgainOnlyAfterLeavingIt) {
  KioskWorld world({kPrimary, sim::make_screen(kDisplay2, 2560, 1440, 1920, 0)},
                   screen_prefs(kDisplay2, "3440x1440@1"));
  const std::string reshaped =
      R"(display the saved screen \\.\DISPLAY2 changed shape (3440x1440@1 -> \\.\DISPLAY2 2560x1440@1); keeping it)";
  const DisplayChoice saved = world.live.get();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(world.placement.resolve_saved_screen(saved)->width, 2560u);
  EXPECT_EQ(world.log.lines(), std::vector<std::string>{reshaped});

  world.screens.set_screens(ScreenList{kPrimary, sim::make_screen(kDisplay2, 3440, 1440, 1920, 0)});
  EXPECT_TRUE(world.placement.resolve_saved_screen(saved));
  world.screens.set_screens(ScreenList{kPrimary, sim::make_screen(kDisplay2, 2560, 1440, 1920, 0)});
  EXPECT_TRUE(world.placement.resolve_saved_screen(saved));
  EXPECT_EQ(world.log.lines(), (std::vector<std::string>{reshaped, reshaped}));
  // Reshaped keeps the saved screen as it is.
  EXPECT_EQ(world.file(), R"(screen \\.\DISPLAY2 3440x1440@1 windowed)");
}

TEST(ResolveSavedScreen, AScreenFoundByShapeAloneIsFollowedSilently) {
  KioskWorld world({kPrimary, edge_at(1920, 0, kDisplay3)}, screen_prefs(kDisplay2, "2560x720@1"));
  const auto screen = world.placement.resolve_saved_screen(world.live.get());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->name, kDisplay3);
  EXPECT_EQ(world.log.lines(), std::vector<std::string>{});
  EXPECT_EQ(world.file(), R"(screen \\.\DISPLAY3 2560x720@1 windowed)");
  EXPECT_EQ(world.live.get().monitor, kDisplay3);
}

struct RepointCase {
  std::string name;
  DisplayPrefs file_now;  // what the file says when the match is acted on
  std::string file_after;
};

TEST(ResolveSavedScreen, RePointsOnlyWhenTheFileStillSaysWhatWasMatched) {
  const DisplayPrefs matched = screen_prefs(kDisplay2, "2560x720@1");
  const std::vector<RepointCase> cases = {
      {"unchanged", matched, R"(screen \\.\DISPLAY3 2560x720@1 windowed)"},
      {"switched to auto meanwhile", mode_prefs(PlacementMode::kAuto), "auto - - windowed"},
      {"another screen chosen meanwhile", screen_prefs(kDisplay1, "1920x1080@1"),
       R"(screen \\.\DISPLAY1 1920x1080@1 windowed)"},
      {"the screen now bearing the old name chosen meanwhile", screen_prefs(kDisplay2, "1920x1080@1"),
       R"(screen \\.\DISPLAY2 1920x1080@1 windowed)"},
      {"another screen of the same shape chosen meanwhile", screen_prefs(R"(\\.\DISPLAY4)", "2560x720@1"),
       R"(screen \\.\DISPLAY4 2560x720@1 windowed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KioskWorld world({primary_1080(kDisplay2), edge_at(1920, 0, kDisplay3)}, c.file_now);
    world.placement.resolve_saved_screen(choice_of(matched));
    EXPECT_EQ(world.file(), c.file_after);
    EXPECT_EQ(world.live.get(), choice_of(world.store.load()));
  }
}

TEST(ApplyTarget, PhoneShownByHandWithItsScreenUnreadableGoesToThePrimaryNotTheFirstScreen) {
  KioskWorld world({kEdge, kPrimary}, mode_prefs(PlacementMode::kPhone));
  world.start_kiosk();
  world.state.shown_by_hand = true;
  world.kiosk->fail_queries(true);
  world.placement.apply_target(PlacementTarget::hidden(false));
  EXPECT_EQ(world.ops(), (Ops{"fullscreen off", "decorations on", "taskbar on", "size 1689.6x915.2",
                              "move 0,0", "center", "focus"}));
}

struct BubbleCase {
  std::string name;
  std::optional<DisplayPrefs> prefs;
  std::function<void(KioskPlacement&)> operation;
  // The operations after the bubble is left (nothing: it is not left).
  std::optional<Ops> placed;
};

// Collapsed to the home bubble, each placement the user asks for gives the
// window back first; the others leave the bubble as it is.
TEST(UserPlacement, ACollapsedKioskLeavesTheBubbleFirst) {
  const Ops windowed_on_primary{
      "show",     "fullscreen off", "decorations on", "taskbar on", "size 1689.6x915.2",
      "move 0,0", "center",         "focus"};
  const std::vector<BubbleCase> cases = {
      {"tray Show", std::nullopt, [](KioskPlacement& p) { p.show_by_hand(); },
       joined({edge_fill_ops(1920, 0), {"unminimize", "focus"}})},
      {"automatic", mode_prefs(PlacementMode::kPhone),
       [](KioskPlacement& p) { p.set_placement_mode(PlacementMode::kAuto); },
       joined({edge_fill_ops(1920, 0), {R"(notice active=\\.\DISPLAY2)"}})},
      {"phone at once", std::nullopt,
       [](KioskPlacement& p) { p.set_placement_mode(PlacementMode::kPhone, true); },
       Ops{"hide", R"(notice active=\\.\DISPLAY2)"}},
      {"a screen chosen", std::nullopt, [](KioskPlacement& p) { p.choose_screen(kDisplay1); },
       joined({windowed_on_primary, {R"(notice active=\\.\DISPLAY1)"}})},
      {"a screen chosen with full screen", std::nullopt,
       [](KioskPlacement& p) { p.choose_screen_with_fullscreen(kDisplay2, true); },
       joined({edge_fill_ops(1920, 0), {R"(notice active=\\.\DISPLAY2)"}})},
      {"full screen on an ordinary screen", screen_prefs(kDisplay1, "1920x1080@1"),
       [](KioskPlacement& p) { p.set_fullscreen(true); },
       Ops{"show", "fullscreen off", "decorations on", "taskbar on", "move 0,0", "fullscreen on", "focus",
           R"(notice active=\\.\DISPLAY1)"}},
      {"phone for later: no placement", std::nullopt,
       [](KioskPlacement& p) { p.set_placement_mode(PlacementMode::kPhone, false); }, std::nullopt},
      {"full screen on an Edge: no placement", std::nullopt,
       [](KioskPlacement& p) { p.set_fullscreen(true); }, std::nullopt},
      {"an unknown screen: no placement", std::nullopt, [](KioskPlacement& p) { p.choose_screen("nowhere"); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KioskWorld world({kPrimary, kEdge}, c.prefs);
    world.start_kiosk();
    world.state.collapsed_to_bubble = true;
    c.operation(world.placement);
    const auto ops = world.ops();
    if (c.placed) {
      EXPECT_EQ(ops, joined({{"bubble: left"}, *c.placed}));
      EXPECT_FALSE(world.state.collapsed_to_bubble.load());
    } else {
      EXPECT_EQ(std::count(ops.begin(), ops.end(), "bubble: left"), 0);
      EXPECT_TRUE(world.state.collapsed_to_bubble.load());
    }
  }
}

}  // namespace
}  // namespace orvex::test
