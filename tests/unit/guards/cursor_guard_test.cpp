// The cursor guard records where the pointer last was outside the kiosk and
// puts it back there when the page asks, and only then.
#include "core/guards/cursor_guard.h"

#include <atomic>
#include <thread>

#include "core/guards/guard_threads.h"
#include "platform/sim/virtual_time.h"
#include "tests/unit/guards/guards_fixture.h"

namespace orvex {
namespace {

using test::GuardsFixture;

// One CursorGuard sits over the state, simulated desktop and preferences from GuardsFixture. The
// edge cases below pin the kiosk to x 1920 through 4479 and y 0 through 719.
class CursorGuardTest : public GuardsFixture {
 protected:
  // Keeps only the desktop trace entries that begin with "set cursor" (rfind at position 0 is a
  // prefix test). The tests' own move_pointer calls leave none, so this counts only the moves made
  // by the guard.
  std::vector<std::string> cursor_moves() {
    std::vector<std::string> moves;
    for (const auto& entry : trace_.entries_of("desktop")) {
      if (entry.rfind("set cursor", 0) == 0) moves.push_back(entry);
    }
    return moves;
  }
  // Declared after the base, so state_, desktop_ and prefs_ already exist when the guard is
  // constructed with them.
  CursorGuard guard_{state_, desktop_, prefs_};
};

struct PointerCase {
  std::string name;
  PhysicalPosition pointer;
  bool recorded;
};

class CursorGuardPointerTest : public CursorGuardTest, public ::testing::WithParamInterface<PointerCase> {};

// Each row moves the pointer and runs one pass, which returns kDone in every row. The position is
// recorded only when the pointer is outside the kiosk.
TEST_P(CursorGuardPointerTest, APassRecordsThePointerOnlyOutsideTheHalfOpenKioskRectangle) {
  const auto& c = GetParam();
  desktop_.move_pointer(c.pointer);
  EXPECT_EQ(guard_.pass(), GuardPass::kDone);
  if (c.recorded) {
    EXPECT_EQ(guard_.last_outside_position(), c.pointer);
  } else {
    EXPECT_FALSE(guard_.last_outside_position());
  }
}

// Left and top edges are inside; right and bottom edges are not. {4479, 719} is the last pixel in,
// while x 4480 and y 720 are already out, and a point on another screen is outside too.
INSTANTIATE_TEST_SUITE_P(Edges, CursorGuardPointerTest,
                         ::testing::Values(PointerCase{"TopLeftCornerIsInside", {1920, 0}, false},
                                           PointerCase{"LastPixelIsInside", {4479, 719}, false},
                                           PointerCase{"RightEdgeIsOutside", {4480, 300}, true},
                                           PointerCase{"BottomEdgeIsOutside", {2500, 720}, true},
                                           PointerCase{"JustLeftIsOutside", {1919, 300}, true},
                                           PointerCase{"AboveIsOutside", {2500, -1}, true},
                                           PointerCase{"MainScreen", {640, 480}, true}),
                         [](const ::testing::TestParamInfo<PointerCase>& param_info) {
                           return param_info.param.name;
                         });

TEST(RectContainsTest, IsHalfOpenOnBothAxes) {
  // The fields read as left, top, right, bottom. {29, 39} is in and {30, 39} is out, so 30 is an
  // exclusive right edge, not a width, which would have put the edge at 40.
  const Rect rect{10, 20, 30, 40};
  EXPECT_TRUE(rect_contains(rect, {10, 20}));
  EXPECT_TRUE(rect_contains(rect, {29, 39}));
  EXPECT_FALSE(rect_contains(rect, {30, 39}));
  EXPECT_FALSE(rect_contains(rect, {29, 40}));
  EXPECT_FALSE(rect_contains(rect, {9, 25}));
  EXPECT_FALSE(rect_contains(rect, {15, 19}));
}

struct SkipCase {
  std::string name;
  // arrange receives the fixture and the pieces it may change, and each row spoils one
  // precondition before the pass runs.
  std::function<void(GuardsFixture&, ShellState&, sim::SimDesktop&, sim::SimWindowShell&)> arrange;
  GuardPass expected;
};

class CursorGuardSkipTest : public CursorGuardTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(CursorGuardSkipTest, APassThatCannotOrMustNotLookRecordsNothing) {
  // {100, 100} is outside the kiosk, so any pass that looked would record it. The final check
  // therefore shows that each row stopped the pass before recording.
  desktop_.move_pointer({100, 100});
  GetParam().arrange(*this, state_, desktop_, shell_);
  EXPECT_EQ(guard_.pass(), GetParam().expected);
  EXPECT_FALSE(guard_.last_outside_position());
}

// The returned GuardPass steers the loop. Switch off or kiosk hidden give kIdle, an unreadable
// pointer still gives kDone, a destroyed kiosk gives kKioskGone, and off plus hidden stays kIdle.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorGuardSkipTest,
    ::testing::Values(
        SkipCase{"SwitchOff", [](auto&, ShellState& s, auto&, auto&) { s.cursor_guard_on = false; },
                 GuardPass::kIdle},
        SkipCase{"KioskHidden",
                 [](auto&, auto&, auto&, sim::SimWindowShell& sh) { sh.sim_window("main")->hide(); },
                 GuardPass::kIdle},
        SkipCase{"PointerUnreadable",
                 [](auto&, auto&, sim::SimDesktop& d, auto&) { d.fail_cursor_reads(true); },
                 GuardPass::kDone},
        SkipCase{"KioskGone", [](auto&, auto&, auto&, sim::SimWindowShell& sh) { sh.destroy("main"); },
                 GuardPass::kKioskGone},
        SkipCase{"HiddenWithSwitchOff",
                 [](auto&, ShellState& s, auto&, sim::SimWindowShell& sh) {
                   s.cursor_guard_on = false;
                   sh.sim_window("main")->hide();
                 },
                 GuardPass::kIdle}),
    [](const ::testing::TestParamInfo<SkipCase>& param_info) { return param_info.param.name; });

struct RestoreCase {
  std::string name;
  bool recorded_before;  // a pass saw the pointer at (300, 400)
  PhysicalPosition pointer_at_restore;
  bool switch_on;
  bool moved;
};

class CursorGuardRestoreTest : public CursorGuardTest, public ::testing::WithParamInterface<RestoreCase> {};

// Restore moves the pointer only when all three hold: a position was recorded, the switch is on,
// and the pointer is now inside the kiosk. Then exactly one set cursor entry appears and the
// pointer lands on (300, 400).
TEST_P(CursorGuardRestoreTest, RestoreMovesThePointerBackOnlyFromInsideTheKiosk) {
  const auto& c = GetParam();
  if (c.recorded_before) {
    desktop_.move_pointer({300, 400});
    guard_.pass();
  }
  desktop_.move_pointer(c.pointer_at_restore);
  state_.cursor_guard_on = c.switch_on;
  guard_.restore_pointer();
  if (c.moved) {
    EXPECT_EQ(cursor_moves(), std::vector<std::string>{"set cursor 300,400"});
    EXPECT_EQ(desktop_.cursor_position(), (PhysicalPosition{300, 400}));
  } else {
    EXPECT_TRUE(cursor_moves().empty());
    EXPECT_EQ(desktop_.cursor_position(), c.pointer_at_restore);
  }
}

// A pointer at (3000, 360) on the kiosk goes back. With nothing recorded, or with the pointer at
// (800, 600) or on the exclusive right edge 4480, it stays. With the switch off it stays even on
// the kiosk.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorGuardRestoreTest,
    ::testing::Values(RestoreCase{"TouchMovedItOntoTheKiosk", true, {3000, 360}, true, true},
                      RestoreCase{"NeverOutsideSinceStart", false, {3000, 360}, true, false},
                      RestoreCase{"AlreadyOutside", true, {800, 600}, true, false},
                      RestoreCase{"OnTheRightEdgeCountsAsOutside", true, {4480, 360}, true, false},
                      RestoreCase{"SwitchOff", true, {3000, 360}, false, false}),
    [](const ::testing::TestParamInfo<RestoreCase>& param_info) { return param_info.param.name; });

// Each outside pass overwrites the record, here (100, 100) and then (1500, 900). Passes with the
// pointer on the kiosk leave it alone, so restore returns to the last outside point.
TEST_F(CursorGuardTest, TheLastOutsidePositionFollowsThePointerAndSurvivesTimeOnTheKiosk) {
  desktop_.move_pointer({100, 100});
  guard_.pass();
  desktop_.move_pointer({1500, 900});  // the user moves on, then onto the kiosk
  guard_.pass();
  desktop_.move_pointer({2500, 300});
  guard_.pass();
  guard_.pass();
  guard_.restore_pointer();
  EXPECT_EQ(desktop_.cursor_position(), (PhysicalPosition{1500, 900}));
}

// A position is recorded and (3000, 300) lies on the kiosk, so only the unreadable rectangle
// prevents the move.
TEST_F(CursorGuardTest, RestoreDoesNothingWhenTheKioskRectangleCannotBeRead) {
  desktop_.move_pointer({100, 100});
  guard_.pass();
  desktop_.move_pointer({3000, 300});
  state_.kiosk_handle = 0;  // no handle: no rectangle
  guard_.restore_pointer();
  EXPECT_TRUE(cursor_moves().empty());
}

// switch_from_tray changes the live state and writes the preferences file. While it is off, passes
// do not record and restore does nothing.
TEST_F(CursorGuardTest, TheTraySwitchStopsRecordingAndRestoringAndIsSaved) {
  desktop_.move_pointer({100, 100});
  guard_.pass();

  guard_.switch_from_tray(false);
  EXPECT_FALSE(state_.cursor_guard_on);
  EXPECT_FALSE(prefs_.load().cursor_guard);
  desktop_.move_pointer({700, 700});
  guard_.pass();  // not recorded while off
  desktop_.move_pointer({3000, 300});
  guard_.restore_pointer();
  EXPECT_TRUE(cursor_moves().empty());

  // Back on: the position recorded before it was switched off is used.
  guard_.switch_from_tray(true);
  EXPECT_TRUE(prefs_.load().cursor_guard);
  // The pass at (700, 700) ran while off and was never recorded, so the restore goes to (100,
  // 100).
  guard_.restore_pointer();
  EXPECT_EQ(desktop_.cursor_position(), (PhysicalPosition{100, 100}));
}

// The tray switch saves only cursor_guard: the placement and gpu_pin written beforehand come back
// unchanged.
TEST_F(CursorGuardTest, TheTraySwitchKeepsTheOtherSettings) {
  write_prefs([](DisplayPrefs& p) {
    p.placement = PlacementMode::kPhone;
    p.gpu_pin = false;
  });
  guard_.switch_from_tray(false);
  const auto saved = prefs_.load();
  EXPECT_FALSE(saved.cursor_guard);
  EXPECT_EQ(saved.placement, PlacementMode::kPhone);
  EXPECT_FALSE(saved.gpu_pin);
}

TEST_F(CursorGuardTest, TheLoopPassesEveryQuarterSecondAndWaitsForTheBellWhileHiddenUntilTheKioskIsGone) {
  test::ScriptedClock clock;
  // on_sleep runs during each wait with its running count. Hiding during the third quarter-second
  // sleep makes the next pass idle, so the fourth wait is the bell wait bounded by
  // kGuardIdleLimit. Showing and ringing inside it ends that wait (rung_waits 1), and
  // quarter-second passes resume. Destroying the kiosk during the sixth wait ends run after the
  // next pass, leaving six waits.
  clock.on_sleep = [&](std::size_t sleeps) {
    if (sleeps == 3) kiosk_->hide();
    if (sleeps == 4) {
      kiosk_->show();
      state_.guards_bell.ring();
    }
    if (sleeps == 6) shell_.destroy("main");
  };
  guard_.run(clock);
  using std::chrono::milliseconds;
  EXPECT_EQ(clock.sleeps, (std::vector<milliseconds>{milliseconds(250), milliseconds(250), milliseconds(250),
                                                     kGuardIdleLimit, milliseconds(250), milliseconds(250)}));
  EXPECT_EQ(clock.rung_waits, 1u);
}

// The guard thread under virtual time: while it has nothing to do it does not
// wake (its next wake-up is the idle limit away), and the change that gives
// it work runs a pass at the same instant.
class CursorGuardIdleTest : public CursorGuardTest {
 protected:
  // kStart is 1000 s in file-time units. at() adds a millisecond offset at 10,000 units per
  // millisecond, so at(250 ms) is the first quarter-second wake-up.
  static constexpr FileTime kStart = 1'000 * kFileTimeUnitsPerSecond;
  static FileTime at(std::chrono::milliseconds offset) { return kStart + offset.count() * 10'000; }

  // The switch is written to the preferences file first, because start_cursor_guard reads it from
  // there. The thread then runs on the simulated spawner under virtual time.
  void start(bool switch_on) {
    write_prefs([switch_on](DisplayPrefs& p) { p.cursor_guard = switch_on; });
    ASSERT_TRUE(start_cursor_guard(guard_, {state_, prefs_, shell_, spawner_, log_, time_}));
  }
  // The kiosk goes, so that the thread ends before the spawner joins it.
  void TearDown() override {
    shell_.destroy("main");
    // Advancing past the idle limit plus one pass interval reaches the thread's next wake-up
    // whichever wait it is in. It then sees the kiosk gone and returns.
    time_.advance_by(kGuardIdleLimit + kGuardPassInterval);
  }

  sim::VirtualTime time_{kStart};
  sim::SimSpawner spawner_{thread_names_, time_};
};

TEST_F(CursorGuardIdleTest, OffItDoesNotWakeAndTurnedOnItRecordsThePointerAtOnce) {
  using std::chrono::milliseconds;
  // (700, 700) is outside the kiosk, yet with the switch off nothing is recorded over 61 s.
  desktop_.move_pointer({700, 700});
  start(false);
  time_.advance_by(milliseconds(61'000));
  EXPECT_FALSE(guard_.last_outside_position());
  // Wake-ups at 0.25 s, then once per idle limit: 10.25, 20.25 ... 60.25, 70.25.
  EXPECT_EQ(time_.next_wake(), at(milliseconds(70'250)));

  // Switching on moves the next wake-up to now, so advancing by zero runs a pass at 61 s that
  // records (700, 700). The next pass is then scheduled a quarter second later, at 61.25 s.
  guard_.switch_from_tray(true);
  EXPECT_EQ(time_.next_wake(), time_.now());
  time_.advance_by(milliseconds(0));
  EXPECT_EQ(guard_.last_outside_position(), (PhysicalPosition{700, 700}));
  EXPECT_EQ(time_.next_wake(), at(milliseconds(61'250)));
}

TEST_F(CursorGuardIdleTest, HiddenItDoesNotWakeAndShownByTheShellItLooksAtOnce) {
  using std::chrono::milliseconds;
  desktop_.move_pointer({3000, 300});  // on the kiosk: nothing to record yet
  // Passes run every quarter second until the kiosk is hidden at 1.0 s. The pass at 1.25 s finds
  // it hidden and waits on the bell until 11.25 s, so the move to (700, 700) at 2.1 s goes unseen
  // through 7.1 s.
  start(true);
  time_.advance_by(milliseconds(1'000));
  kiosk_->hide();
  time_.advance_by(milliseconds(1'100));  // the pass at 1.25 s finds it hidden
  desktop_.move_pointer({700, 700});
  time_.advance_by(milliseconds(5'000));
  EXPECT_FALSE(guard_.last_outside_position());
  EXPECT_EQ(time_.next_wake(), at(milliseconds(11'250)));

  // Showing the kiosk and ringing the bell at 7.1 s runs a pass at once. That pass records (700,
  // 700) and schedules the next one at 7.35 s.
  kiosk_->show();
  state_.guards_bell.ring();
  time_.advance_by(milliseconds(0));
  EXPECT_EQ(guard_.last_outside_position(), (PhysicalPosition{700, 700}));
  EXPECT_EQ(time_.next_wake(), at(milliseconds(7'350)));
}

TEST_F(CursorGuardIdleTest, OnAndShownItPassesEveryQuarterSecond) {
  using std::chrono::milliseconds;
  start(true);
  // At 10.1 s the next wake-up is the quarter-second boundary at 10.25 s, not an idle-limit
  // wake-up.
  time_.advance_by(milliseconds(10'100));
  EXPECT_EQ(time_.next_wake(), at(milliseconds(10'250)));
}

TEST_F(CursorGuardTest, SetUpReadsTheSwitchFromTheFileAndStartsTheNamedThread) {
  // The file says off and the handle is cleared. The checks below show that start_cursor_guard
  // loaded the switch from the file and fetched the kiosk handle again.
  write_prefs([](DisplayPrefs& p) { p.cursor_guard = false; });
  state_.kiosk_handle = 0;
  {
    // A real spawner that joins at scope exit. Destroying the kiosk before the scope ends lets the
    // thread finish, so the join returns.
    Spawner spawner(thread_names_, Spawner::Mode::kJoinOnDestruction);
    ASSERT_TRUE(start_cursor_guard(guard_, {state_, prefs_, shell_, spawner, log_, sim_clock_}));
    EXPECT_FALSE(state_.cursor_guard_on);
    EXPECT_EQ(state_.kiosk_handle, kiosk_handle_);
    // Switched on from the tray: the running thread picks it up.
    state_.cursor_guard_on = true;
    desktop_.move_pointer({200, 300});
    // Polls for up to about two seconds for the real thread to notice the switch and record (200,
    // 300).
    for (int i = 0; i < 2000 && guard_.last_outside_position() != PhysicalPosition{200, 300}; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(guard_.last_outside_position(), (PhysicalPosition{200, 300}));
    shell_.destroy("main");  // the thread ends with the kiosk
  }
  // The thread was started under the name orvex-cursor-guard, and a normal run logs nothing.
  EXPECT_EQ(thread_names_.names(), std::vector<std::string>{"orvex-cursor-guard"});
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(CursorGuardTest, SetUpWithoutAKioskHandleStartsNothingAndLogsNothing) {
  // With no handle in the state and none from the kiosk window, start_cursor_guard returns false
  // before spawning anything. The handle stays 0 and no log line is written.
  state_.kiosk_handle = 0;
  kiosk_->set_has_handle(false);
  test::HeldSpawner spawner(thread_names_);
  EXPECT_FALSE(start_cursor_guard(guard_, {state_, prefs_, shell_, spawner, log_, sim_clock_}));
  EXPECT_TRUE(spawner.held.empty());
  EXPECT_EQ(state_.kiosk_handle, 0u);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(CursorGuardTest, SetUpLogsAThreadThatCannotBeStarted) {
  // A refusing spawner makes start_cursor_guard return false and log one line naming the thread.
  test::RefusingSpawner spawner(thread_names_);
  EXPECT_FALSE(start_cursor_guard(guard_, {state_, prefs_, shell_, spawner, log_, sim_clock_}));
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"thread `orvex-cursor-guard` could not be started"});
}

}  // namespace
}  // namespace orvex
