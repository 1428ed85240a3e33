// The home gesture stores its setting and runs reg.exe, by full path, with
// exactly the policy arguments; nothing it does can hold up start-up for long.
#include "core/guards/edge_swipe.h"

#include "tests/unit/guards/guards_fixture.h"

namespace orvex {
namespace {

using std::chrono::milliseconds;

// Arguments for reg.exe. add writes AllowEdgeSwipe as a DWORD of 0 under the EdgeUI policy key,
// and delete removes that value. /f in both suppresses the confirmation prompt.
const std::vector<std::string> kAddArguments{"add", "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\EdgeUI",
                                             "/v",  "AllowEdgeSwipe",
                                             "/t",  "REG_DWORD",
                                             "/d",  "0",
                                             "/f"};
const std::vector<std::string> kDeleteArguments{
    "delete", "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\EdgeUI", "/v", "AllowEdgeSwipe", "/f"};
// The expected full path when SystemRoot is not set in the simulated environment.
const std::string kReg = "C:\\Windows\\System32\\reg.exe";

class EdgeSwipeTest : public test::GuardsFixture {
 protected:
  // reg.exe is installed at the default path for every test, so runs start unless a test replaces
  // or removes it.
  EdgeSwipeTest() { processes_.install(kReg, sim::SimProgram{}); }

  sim::SimProcesses processes_{trace_, sim_clock_};
  EdgeSwipe swipe_{prefs_, processes_, env_};
};

struct CommandCase {
  std::string name;
  std::optional<std::string> system_root;
  bool on;
  std::string program;
  std::vector<std::string> arguments;
};

class EdgeSwipeCommandTest : public EdgeSwipeTest, public ::testing::WithParamInterface<CommandCase> {};

// The preference is first written as the opposite of c.on, so the stored value afterwards proves
// the switch saved it. Exactly one start must be recorded: without a console window, waited on,
// and actually started.
TEST_P(EdgeSwipeCommandTest, TheSwitchStoresTheSettingAndRunsRegByFullPathWithoutAWindow) {
  const auto& c = GetParam();
  if (c.system_root) env_.set("SystemRoot", *c.system_root);
  processes_.install(c.program, sim::SimProgram{});
  write_prefs([&](DisplayPrefs& p) { p.swipe_home = !c.on; });

  swipe_.home_gesture_switch(c.on);

  EXPECT_EQ(prefs_.load().swipe_home, c.on);
  const auto starts = processes_.starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, c.program);
  EXPECT_EQ(starts[0].arguments, c.arguments);
  EXPECT_EQ(starts[0].console, ConsoleMode::kNoWindow);
  EXPECT_TRUE(starts[0].waited);
  EXPECT_TRUE(starts[0].started);
}

// With SystemRoot set, the path is built from it plus System32\reg.exe. The switch direction picks
// the add or the delete argument list.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeSwipeCommandTest,
    ::testing::Values(
        CommandCase{"GestureOnSwitchesTheEdgeSwipeOff", std::nullopt, true, kReg, kAddArguments},
        CommandCase{"GestureOffRemovesThePolicy", std::nullopt, false, kReg, kDeleteArguments},
        CommandCase{"SystemRootElsewhere", "D:\\WINNT", true, "D:\\WINNT\\System32\\reg.exe", kAddArguments}),
    [](const ::testing::TestParamInfo<CommandCase>& param_info) { return param_info.param.name; });

TEST_F(EdgeSwipeTest, TheSettingIsSavedBeforeRegRunsAndStaysWhenRegFails) {
  // Without administrator rights reg.exe fails; so does "delete" of a value
  // that is not there.
  std::optional<bool> saved_when_reg_ran;
  // The simulated reg.exe reads the preferences while it runs, capturing what had been saved by
  // then, and then fails with exit code 1.
  processes_.install(kReg, sim::SimProgramBehaviour([&](const ProcessSpec&) {
                       saved_when_reg_ran = prefs_.load().swipe_home;
                       return sim::SimProgram{.exit_code = 1, .output = "ERROR: Access is denied."};
                     }));
  write_prefs([](DisplayPrefs& p) { p.swipe_home = false; });
  swipe_.home_gesture_switch(true);
  EXPECT_EQ(saved_when_reg_ran, true);
  EXPECT_TRUE(prefs_.load().swipe_home);

  swipe_.home_gesture_switch(false);
  EXPECT_EQ(saved_when_reg_ran, false);
  EXPECT_FALSE(prefs_.load().swipe_home);
  // Both switches start reg.exe even though each run fails, and the failure does not roll the
  // setting back.
  EXPECT_EQ(processes_.starts().size(), 2u);
}

TEST_F(EdgeSwipeTest, AMissingRegStillStoresTheSetting) {
  // With reg.exe uninstalled, the start is still recorded but marked not started, and the setting
  // is kept.
  processes_.uninstall(kReg);
  swipe_.home_gesture_switch(false);
  EXPECT_FALSE(prefs_.load().swipe_home);
  ASSERT_EQ(processes_.starts().size(), 1u);
  EXPECT_FALSE(processes_.starts()[0].started);
}

struct StartupCase {
  std::string name;
  bool swipe_home;
  std::size_t add_runs;
};

class EdgeSwipeStartupTest : public EdgeSwipeTest, public ::testing::WithParamInterface<StartupCase> {};

// At start-up only add is ever run: once when the stored gesture setting is on, and nothing when
// it is off, so delete never runs here.
TEST_P(EdgeSwipeStartupTest, StartUpRunsAddOnceWhileTheGestureIsOnAndNothingOtherwise) {
  write_prefs([&](DisplayPrefs& p) { p.swipe_home = GetParam().swipe_home; });
  swipe_.apply_policy_at_startup();
  const auto starts = processes_.starts();
  ASSERT_EQ(starts.size(), GetParam().add_runs);
  for (const auto& start : starts) {
    EXPECT_EQ(start.program, kReg);
    EXPECT_EQ(start.arguments, kAddArguments);
    EXPECT_EQ(start.console, ConsoleMode::kNoWindow);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeSwipeStartupTest,
                         ::testing::Values(StartupCase{"GestureOn", true, 1},
                                           StartupCase{"GestureOff", false, 0}),
                         [](const ::testing::TestParamInfo<StartupCase>& param_info) {
                           return param_info.param.name;
                         });

TEST_F(EdgeSwipeTest, ADefaultSettingsFileMeansTheGestureIsOn) {
  swipe_.apply_policy_at_startup();  // no file yet: defaults
  EXPECT_EQ(processes_.starts().size(), 1u);
}

TEST_F(EdgeSwipeTest, AHangingRegHoldsUpStartUpNoLongerThanTheBound) {
  // The hanging reg.exe is run with a 10 s timeout, and the simulated clock advances by exactly 10
  // s. So start-up waits no longer than that bound.
  processes_.install(kReg, sim::SimProgram{.hangs = true});
  const FileTime before = sim_clock_.now();
  swipe_.apply_policy_at_startup();
  ASSERT_EQ(processes_.starts().size(), 1u);
  EXPECT_EQ(processes_.starts()[0].timeout, milliseconds(10'000));
  EXPECT_EQ(sim_clock_.now() - before, 10 * kFileTimeUnitsPerSecond);
}

}  // namespace
}  // namespace orvex
