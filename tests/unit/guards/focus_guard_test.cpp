// The focus guard keeps a game focused while the kiosk is touched, steps
// aside while the page types, and keeps the browser's newest child windows
// non-activating too.
#include "core/guards/focus_guard.h"

#include <thread>

#include "core/guards/guard_threads.h"
#include "tests/unit/guards/guards_fixture.h"

namespace orvex {
namespace {

using test::GuardsFixture;

class FocusGuardTest : public GuardsFixture {
 protected:
  FocusGuardTest() {
    on_kiosk_focus = [this](bool focused) { guard_.on_kiosk_focus_changed(focused); };
  }
  ~FocusGuardTest() override { on_kiosk_focus = nullptr; }

  std::vector<std::string> foreground_requests() {
    std::vector<std::string> requests;
    for (const auto& entry : trace_.entries_of("desktop")) {
      if (entry.rfind("set foreground", 0) == 0) requests.push_back(entry);
    }
    return requests;
  }
  // One pass with the game in front, so the guard knows the game.
  void see_the_game() {
    desktop_.bring_to_front(game_);
    guard_.pass();
  }

  FocusGuard guard_{state_, desktop_, shell_, prefs_, log_};
};

// ---- Game state and its log lines ----

enum class Command { kGuardOn, kGuardOff, kTypeStart, kTypeEnd };

void send(FocusGuard& guard, Command command) {
  switch (command) {
    case Command::kGuardOn:
      guard.game_state(true);
      break;
    case Command::kGuardOff:
      guard.game_state(false);
      break;
    case Command::kTypeStart:
      guard.start_typing();
      break;
    case Command::kTypeEnd:
      guard.end_typing();
      break;
  }
}

struct GameStateCase {
  std::string name;
  bool switch_on;
  std::vector<Command> commands;
  std::vector<std::string> log;
  bool kiosk_no_activate;
};

class FocusGuardGameStateTest : public FocusGuardTest, public ::testing::WithParamInterface<GameStateCase> {};

TEST_P(FocusGuardGameStateTest, LogsOnlyChangesAndLeavesTheKioskStyleToMatch) {
  const auto& c = GetParam();
  state_.focus_guard_on = c.switch_on;
  for (const auto command : c.commands) send(guard_, command);
  EXPECT_EQ(log_.lines(), c.log);
  EXPECT_EQ(no_activate(kiosk_handle_), c.kiosk_no_activate);
}

const std::string kDetected = "focus game detected: keeping it focused while Orvex is touched";
const std::string kDetectedOff =
    "focus game detected: Keep games focused is off in the tray, so taps on Orvex take the focus";
const std::string kClosed = "focus game closed";

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusGuardGameStateTest,
    ::testing::Values(
        GameStateCase{
            "GuardOnTwiceLogsOnce", true, {Command::kGuardOn, Command::kGuardOn}, {kDetected}, true},
        GameStateCase{"GuardOffTwiceAfterwardsLogsClosedOnce",
                      true,
                      {Command::kGuardOn, Command::kGuardOn, Command::kGuardOff, Command::kGuardOff},
                      {kDetected, kClosed},
                      false},
        GameStateCase{"GuardOffWithoutAGameLogsNothing", true, {Command::kGuardOff}, {}, false},
        GameStateCase{"SwitchOffSaysSoAndStaysActivating", false, {Command::kGuardOn}, {kDetectedOff}, false},
        GameStateCase{"SwitchOffGameClosed",
                      false,
                      {Command::kGuardOn, Command::kGuardOff},
                      {kDetectedOff, kClosed},
                      false},
        GameStateCase{"GuardOnWhileTypingKeepsTheKioskActivating",
                      true,
                      {Command::kGuardOn, Command::kTypeStart, Command::kGuardOn},
                      {kDetected},
                      false},
        GameStateCase{"SecondGameAfterTheFirstClosed",
                      true,
                      {Command::kGuardOn, Command::kGuardOff, Command::kGuardOn},
                      {kDetected, kClosed, kDetected},
                      true}),
    [](const ::testing::TestParamInfo<GameStateCase>& param_info) { return param_info.param.name; });

// ---- Typing ----

struct TypingCase {
  std::string name;
  std::vector<Command> commands;
  bool typing;
  bool kiosk_no_activate;
  NativeHandle (*foreground)(NativeHandle kiosk, NativeHandle game);
  std::size_t foreground_requests;
};

NativeHandle kiosk_in_front(NativeHandle kiosk, NativeHandle) {
  return kiosk;
}
NativeHandle game_in_front(NativeHandle, NativeHandle game) {
  return game;
}

class FocusGuardTypingTest : public FocusGuardTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(FocusGuardTypingTest, TypingStepsAsideAndItsEndGivesTheGameBack) {
  const auto& c = GetParam();
  see_the_game();
  for (const auto command : c.commands) send(guard_, command);
  EXPECT_EQ(state_.typing, c.typing);
  EXPECT_EQ(no_activate(kiosk_handle_), c.kiosk_no_activate);
  EXPECT_EQ(desktop_.foreground_window(), c.foreground(kiosk_handle_, game_));
  EXPECT_EQ(foreground_requests().size(), c.foreground_requests);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, FocusGuardTypingTest,
    ::testing::Values(
        TypingCase{"TypeStartWithoutAGameDoesNothing", {Command::kTypeStart}, false, false, game_in_front, 0},
        TypingCase{"TypeEndWithoutTypeStartDoesNothing",
                   {Command::kGuardOn, Command::kTypeEnd},
                   false,
                   true,
                   game_in_front,
                   0},
        TypingCase{"TypeStartWhileGuardingFocusesTheKiosk",
                   {Command::kGuardOn, Command::kTypeStart},
                   true,
                   false,
                   kiosk_in_front,
                   0},
        TypingCase{"TypeEndGivesTheGameTheForegroundBack",
                   {Command::kGuardOn, Command::kTypeStart, Command::kTypeEnd},
                   false,
                   true,
                   game_in_front,
                   1},
        TypingCase{"ASecondTypeEndDoesNothingMore",
                   {Command::kGuardOn, Command::kTypeStart, Command::kTypeEnd, Command::kTypeEnd},
                   false,
                   true,
                   game_in_front,
                   1},
        TypingCase{"GuardOffWhileTypingEndsTypingAndFocusesNothing",
                   {Command::kGuardOn, Command::kTypeStart, Command::kGuardOff},
                   false,
                   false,
                   kiosk_in_front,
                   0},
        TypingCase{"TypeEndAfterGuardOffDoesNothing",
                   {Command::kGuardOn, Command::kTypeStart, Command::kGuardOff, Command::kTypeEnd},
                   false,
                   false,
                   kiosk_in_front,
                   0}),
    [](const ::testing::TestParamInfo<TypingCase>& param_info) { return param_info.param.name; });

TEST_F(FocusGuardTest, TypeStartWithTheSwitchOffDoesNothing) {
  see_the_game();
  state_.focus_guard_on = false;
  guard_.game_state(true);
  guard_.start_typing();
  EXPECT_FALSE(state_.typing);
  EXPECT_EQ(desktop_.foreground_window(), game_);
}

TEST_F(FocusGuardTest, TypeEndWithTheSwitchTurnedOffMeanwhileOnlyEndsTyping) {
  see_the_game();
  guard_.game_state(true);
  guard_.start_typing();
  state_.focus_guard_on = false;
  guard_.end_typing();
  EXPECT_FALSE(state_.typing);
  EXPECT_FALSE(no_activate(kiosk_handle_));
  EXPECT_TRUE(foreground_requests().empty());
}

TEST_F(FocusGuardTest, TypeEndAfterTheGameWindowClosedFocusesNothing) {
  see_the_game();
  guard_.game_state(true);
  guard_.start_typing();
  desktop_.close_window(game_);
  guard_.end_typing();
  EXPECT_TRUE(no_activate(kiosk_handle_));
  EXPECT_TRUE(foreground_requests().empty());
}

TEST_F(FocusGuardTest, ARepeatedGuardOffClearsTypingLeftWithoutAGame) {
  state_.typing = true;  // a type-start that raced with the game's end
  guard_.game_state(false);
  EXPECT_FALSE(state_.typing);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(FocusGuardTest, ARefusedForegroundChangeIsIgnored) {
  see_the_game();
  guard_.game_state(true);
  guard_.start_typing();
  desktop_.refuse_foreground_changes(true);
  guard_.end_typing();
  EXPECT_EQ(foreground_requests().size(), 1u);
  EXPECT_EQ(desktop_.foreground_window(), kiosk_handle_);
  EXPECT_TRUE(no_activate(kiosk_handle_));
}

// ---- Handing the focus back ----

struct HandBackCase {
  std::string name;
  bool switch_on;
  bool game;
  bool typing;
  bool game_seen;
  bool game_closed;
  bool handed_back;
};

class FocusGuardHandBackTest : public FocusGuardTest, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(FocusGuardHandBackTest, TheKiosksFocusGoesBackToTheGameOnlyWhileGuarding) {
  const auto& c = GetParam();
  if (c.game_seen) see_the_game();
  state_.focus_guard_on = c.switch_on;
  state_.game_in_front = c.game;
  state_.typing = c.typing;
  if (c.game_closed) desktop_.close_window(game_);
  desktop_.bring_to_front(kiosk_handle_);  // a tap activates the kiosk
  shell_.report_focus("main", true);
  shell_.report_focus("main", false);
  EXPECT_EQ(foreground_requests().size(), c.handed_back ? 1u : 0u);
  EXPECT_EQ(desktop_.foreground_window(), c.handed_back ? game_ : kiosk_handle_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusGuardHandBackTest,
    ::testing::Values(HandBackCase{"Guarding", true, true, false, true, false, true},
                      HandBackCase{"SwitchOff", false, true, false, true, false, false},
                      HandBackCase{"NoGame", true, false, false, true, false, false},
                      HandBackCase{"Typing", true, true, true, true, false, false},
                      HandBackCase{"NoForegroundWindowSeenYet", true, true, false, false, false, false},
                      HandBackCase{"GameWindowClosed", true, true, false, true, true, false}),
    [](const ::testing::TestParamInfo<HandBackCase>& param_info) { return param_info.param.name; });

// ---- Non-activating mode ----

TEST_F(FocusGuardTest, NonActivatingCoversTheKioskAndAllDescendantsAndKeepsOtherBits) {
  const NativeHandle child = desktop_.add_child_window(kiosk_handle_);
  const NativeHandle grandchild = desktop_.add_child_window(child);
  const NativeHandle foreign_child = desktop_.add_child_window(game_);
  desktop_.set_ex_style(kiosk_handle_, kExStyleTopmost);
  trace_.clear();

  guard_.set_non_activating(true);
  EXPECT_EQ(style_of(kiosk_handle_), kExStyleTopmost | kExStyleNoActivate);
  EXPECT_TRUE(no_activate(child));
  EXPECT_TRUE(no_activate(grandchild));
  EXPECT_FALSE(no_activate(foreign_child));
  EXPECT_EQ(style_writes(), 3u);

  guard_.set_non_activating(true);  // nothing changes, nothing is written
  EXPECT_EQ(style_writes(), 3u);

  guard_.set_non_activating(false);
  EXPECT_EQ(style_of(kiosk_handle_), kExStyleTopmost);
  EXPECT_FALSE(no_activate(child));
  EXPECT_FALSE(no_activate(grandchild));
  EXPECT_EQ(style_writes(), 6u);
}

TEST_F(FocusGuardTest, WithoutAKioskHandleTheCommandsOnlyChangeFlagsAndLog) {
  state_.kiosk_handle = 0;
  guard_.game_state(true);
  EXPECT_TRUE(state_.game_in_front);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{kDetected});
  EXPECT_EQ(style_writes(), 0u);
  EXPECT_FALSE(no_activate(kiosk_handle_));
}

// ---- The guard thread's pass ----

TEST_F(FocusGuardTest, AChildWindowCreatedWhileGuardingGetsTheStyleWithinEightPasses) {
  guard_.game_state(true);
  see_the_game();  // pass 1: the foreground changed from none to the game
  const NativeHandle late_child = desktop_.add_child_window(kiosk_handle_);
  int passes_until_styled = 0;
  for (int pass = 2; pass <= 8 && !no_activate(late_child); ++pass) {
    guard_.pass();
    if (no_activate(late_child)) passes_until_styled = pass;
  }
  // Re-applied every 8 passes (2 s), not on every pass.
  EXPECT_EQ(passes_until_styled, 8);
}

TEST_F(FocusGuardTest, AForegroundChangeReappliesTheStyleAtOnce) {
  guard_.game_state(true);
  see_the_game();
  const NativeHandle late_child = desktop_.add_child_window(kiosk_handle_);
  const NativeHandle other = desktop_.add_foreign_window(Rect{0, 0, 800, 600});
  desktop_.bring_to_front(other);
  guard_.pass();
  EXPECT_TRUE(no_activate(late_child));
  EXPECT_EQ(state_.last_foreground_window, other);
}

TEST_F(FocusGuardTest, ThePassRecordsTheLastForegroundWindowOtherThanTheKiosk) {
  see_the_game();
  EXPECT_EQ(state_.last_foreground_window, game_);
  desktop_.bring_to_front(kiosk_handle_);
  guard_.pass();
  EXPECT_EQ(state_.last_foreground_window, game_);
  desktop_.close_window(game_);  // nothing in front at all
  guard_.pass();
  EXPECT_EQ(state_.last_foreground_window, game_);
}

TEST_F(FocusGuardTest, APassWithNothingInFrontKeepsTheGameForTheHandBack) {
  see_the_game();
  state_.game_in_front = true;
  desktop_.bring_to_front(0);  // between two activations nothing is in front
  guard_.pass();
  EXPECT_EQ(state_.last_foreground_window, game_);
  desktop_.bring_to_front(kiosk_handle_);
  shell_.report_focus("main", true);
  EXPECT_EQ(desktop_.foreground_window(), game_);
}

TEST_F(FocusGuardTest, ThePassNeverSwitchesTheStyleOnUnlessGuardingAndNeverOff) {
  see_the_game();
  for (int i = 0; i < 16; ++i) guard_.pass();  // no game
  EXPECT_FALSE(no_activate(kiosk_handle_));
  guard_.game_state(true);
  guard_.start_typing();
  for (int i = 0; i < 16; ++i) guard_.pass();  // typing
  EXPECT_FALSE(no_activate(kiosk_handle_));
  guard_.end_typing();
  desktop_.set_ex_style(kiosk_handle_, kExStyleNoActivate);
  state_.focus_guard_on = false;
  for (int i = 0; i < 16; ++i) guard_.pass();  // the switch off: the pass leaves it alone
  EXPECT_TRUE(no_activate(kiosk_handle_));
}

TEST_F(FocusGuardTest, TheStyleIsReappliedOnEveryEighthPassAcrossTheCounterWrap) {
  guard_.game_state(true);
  see_the_game();  // pass 1
  const NativeHandle child = desktop_.add_child_window(kiosk_handle_);
  std::vector<int> reapplied;
  for (int pass = 2; pass <= 530; ++pass) {
    desktop_.set_ex_style(child, 0);  // the browser replaced its window
    guard_.pass();
    if (no_activate(child)) reapplied.push_back(pass);
  }
  std::vector<int> expected;
  for (int pass = 8; pass <= 530; pass += 8) expected.push_back(pass);
  EXPECT_EQ(reapplied, expected);
}

TEST_F(FocusGuardTest, AHiddenKioskSkipsThePassWithoutCountingIt) {
  guard_.game_state(true);
  see_the_game();  // pass 1
  const NativeHandle child = desktop_.add_child_window(kiosk_handle_);
  for (int i = 0; i < 5; ++i) guard_.pass();  // passes 2..6
  kiosk_->hide();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(guard_.pass(), GuardPass::kIdle);
  kiosk_->show();
  guard_.pass();  // pass 7
  EXPECT_FALSE(no_activate(child));
  guard_.pass();  // pass 8
  EXPECT_TRUE(no_activate(child));
}

TEST_F(FocusGuardTest, OffThePassIsIdleAndRecordsNothingUntilTheTraySwitchRingsTheBell) {
  guard_.switch_from_tray(false);
  EXPECT_EQ(guard_.pass(), GuardPass::kIdle);
  EXPECT_EQ(state_.last_foreground_window.load(), 0u);
  const auto rings = state_.guards_bell.rings();
  guard_.switch_from_tray(true);
  EXPECT_GT(state_.guards_bell.rings(), rings);
  EXPECT_EQ(guard_.pass(), GuardPass::kDone);
  EXPECT_EQ(state_.last_foreground_window.load(), game_);
}

TEST_F(FocusGuardTest, ThePassEndsTheThreadWhenTheKioskIsGone) {
  shell_.destroy("main");
  EXPECT_EQ(guard_.pass(), GuardPass::kKioskGone);
}

// ---- The tray switch ----

struct TrayCase {
  std::string name;
  bool game;
  bool typing;
  bool new_value;
  bool kiosk_no_activate;
};

class FocusGuardTrayTest : public FocusGuardTest, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(FocusGuardTrayTest, TheTraySwitchIsSavedAndTheStyleFollowsAtOnce) {
  const auto& c = GetParam();
  state_.focus_guard_on = !c.new_value;
  state_.game_in_front = c.game;
  state_.typing = c.typing;
  desktop_.set_ex_style(kiosk_handle_, c.new_value ? 0 : kExStyleNoActivate);
  guard_.switch_from_tray(c.new_value);
  EXPECT_EQ(state_.focus_guard_on, c.new_value);
  EXPECT_EQ(prefs_.load().focus_guard, c.new_value);
  EXPECT_EQ(no_activate(kiosk_handle_), c.kiosk_no_activate);
  // The game and typing flags are the page's; the tray leaves them alone.
  EXPECT_EQ(state_.game_in_front, c.game);
  EXPECT_EQ(state_.typing, c.typing);
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusGuardTrayTest,
                         ::testing::Values(TrayCase{"OffWhileAGameRuns", true, false, false, false},
                                           TrayCase{"OnWhileAGameRuns", true, false, true, true},
                                           TrayCase{"OnWithoutAGame", false, false, true, false},
                                           TrayCase{"OnWhileTyping", true, true, true, false}),
                         [](const ::testing::TestParamInfo<TrayCase>& param_info) {
                           return param_info.param.name;
                         });

// ---- The thread ----

// A kiosk shown without a ring (by something other than the shell) is seen
// after the idle limit.
TEST_F(FocusGuardTest, TheLoopPassesEveryQuarterSecondAndLooksAgainAfterTheIdleLimitWhileHidden) {
  test::ScriptedClock clock;
  clock.on_sleep = [&](std::size_t sleeps) {
    if (sleeps == 2) kiosk_->hide();
    if (sleeps == 3) kiosk_->show();
    if (sleeps == 5) shell_.destroy("main");
  };
  guard_.run(clock);
  using std::chrono::milliseconds;
  EXPECT_EQ(clock.sleeps, (std::vector<milliseconds>{milliseconds(250), milliseconds(250), kGuardIdleLimit,
                                                     milliseconds(250), milliseconds(250)}));
  EXPECT_EQ(clock.rung_waits, 0u);
}

TEST_F(FocusGuardTest, SetUpReadsTheSwitchStartsTheNamedThreadAndItGuardsNewChildren) {
  write_prefs([](DisplayPrefs& p) { p.focus_guard = true; });
  state_.focus_guard_on = false;
  state_.kiosk_handle = 0;
  guard_.game_state(true);
  {
    Spawner spawner(thread_names_, Spawner::Mode::kJoinOnDestruction);
    ASSERT_TRUE(start_focus_guard(guard_, {state_, prefs_, shell_, spawner, log_, sim_clock_}));
    EXPECT_TRUE(state_.focus_guard_on);
    const NativeHandle child = desktop_.add_child_window(kiosk_handle_);
    for (int i = 0; i < 2000 && !no_activate(child); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(no_activate(child));
    shell_.destroy("main");
  }
  EXPECT_EQ(thread_names_.names(), std::vector<std::string>{"orvex-focus-guard"});
}

TEST_F(FocusGuardTest, SetUpLogsAThreadThatCannotBeStarted) {
  test::RefusingSpawner spawner(thread_names_);
  EXPECT_FALSE(start_focus_guard(guard_, {state_, prefs_, shell_, spawner, log_, sim_clock_}));
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"thread `orvex-focus-guard` could not be started"});
}

}  // namespace
}  // namespace orvex
