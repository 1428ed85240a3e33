// What choosing each tray item does.
#include <gtest/gtest.h>

#include "core/prefs/display_prefs.h"
#include "tests/unit/tray/tray_fixture.h"

namespace orvex::test {
namespace {

using sim::make_screen;

// Two adapters, one with the fifth field set and one with both flags clear; in the menu tests
// gpu-pin is built only for such a pair, so both are needed for the gpu-pin cases to find their
// item.
const DisplayAdapter kIntel{"Intel(R) UHD Graphics 620", R"(\\.\DISPLAY1)", 1920, 1080, true, false};
const DisplayAdapter kNvidia{
    "NVIDIA GeForce RTX 3060 Laptop GPU", R"(\\.\DISPLAY2)", 1920, 1080, false, false};

// The check items: the mark shows the saved setting; choosing one asks for
// the opposite of the mark. The guards save their own switch (the action);
// the GPU choice is saved by the tray itself.
struct ToggleCase {
  // Menu item id handed to tray_.choose and tray_.checked; toggle_name also turns it into the test
  // name.
  std::string id;
  // Member pointer to the preference the mark mirrors: the test writes the starting value through
  // it and, when the tray saves, the expected value too.
  bool DisplayPrefs::*field;
  // The guard operation's name in the trace, or empty when the tray saves.
  std::string action;
  // Value saved before start; each item runs once from on and once from off, so the first flip is
  // covered in both directions.
  bool initially;
};

// Lets GoogleTest print a case as, say, "focus-guard from off" in failure messages instead of raw
// bytes.
void PrintTo(const ToggleCase& c, std::ostream* out) {
  *out << c.id << (c.initially ? " from on" : " from off");
}

// Names each instance from the id and the start value; hyphens become underscores because
// GoogleTest names may hold only letters, digits and underscores, so gpu-pin from false becomes
// gpu_pin_from_off.
std::string toggle_name(const ::testing::TestParamInfo<ToggleCase>& info) {
  std::string name = info.param.id + (info.param.initially ? "_from_on" : "_from_off");
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class TrayToggleTest : public TrayWorld, public ::testing::WithParamInterface<ToggleCase> {
 protected:
  // One screen and two adapters, so every toggle item, gpu-pin included, is in the menu.
  TrayToggleTest() {
    screens_.set_screens(ScreenList{make_screen(R"(\\.\DISPLAY1)", 1920, 1080)});
    screens_.set_adapters(AdapterList{kIntel, kNvidia});
  }
};

TEST_P(TrayToggleTest, EachChoiceFlipsTheSettingOnceAndKeepsWhatOthersSavedMeanwhile) {
  const ToggleCase& c = GetParam();
  DisplayPrefs saved;
  // Only the field under test is set; every other preference keeps its default.
  saved.*c.field = c.initially;
  save_prefs(saved);
  ASSERT_TRUE(start()) << errors_.str();
  ASSERT_EQ(tray_.checked(c.id), c.initially);

  // The page changes other settings after the menu was built.
  DisplayPrefs meanwhile = prefs_.load();
  meanwhile.placement = PlacementMode::kScreen;
  meanwhile.monitor = R"(\\.\DISPLAY7)";
  meanwhile.monitor_fingerprint = "1920x1080@1";
  meanwhile.hide_on_rdp = true;
  meanwhile.swipe_home = false;
  // Written straight to the file, bypassing the tray: a tray that wrote back its copy from
  // start-up would undo these five fields and fail the file comparison below.
  write_file(*prefs_.path(), serialize_display_prefs(meanwhile));

  // Two choices in a row: the first flips away from the saved value and the second back, so
  // initially true gives expected false, then true.
  for (const bool expected : {!c.initially, c.initially}) {
    SCOPED_TRACE(expected ? "turning on" : "turning off");
    trace_.clear();
    ASSERT_TRUE(tray_.choose(c.id));
    DisplayPrefs want = meanwhile;
    // When the tray saves, the file must equal the page's changes plus the flipped field, and no
    // guard operation may run.
    if (c.action.empty()) {
      want.*c.field = expected;
      EXPECT_TRUE(trace_.entries_of("actions").empty());
    } else {
      EXPECT_EQ(trace_.entries_of("actions"),
                std::vector<std::string>{c.action + (expected ? " on" : " off")});
    }
    // Comparing the serialised text checks every field at once.
    EXPECT_EQ(serialize_display_prefs(prefs_.load()), serialize_display_prefs(want));
    EXPECT_EQ(tray_.checked(c.id), expected);
    // The handler's own record of the mark must agree with the widget after each choice, since the
    // next choice asks for its opposite.
    EXPECT_EQ(handler_->check_mark(c.id), expected);
    // The tray records the choice first and the updated mark second.
    EXPECT_EQ(trace_.entries_of("tray"),
              (std::vector<std::string>{"chose " + c.id, "check " + c.id + (expected ? " on" : " off")}));
  }
}

// Three items, each from both starting values: six instances.
INSTANTIATE_TEST_SUITE_P(
    Toggles, TrayToggleTest,
    ::testing::Values(ToggleCase{"cursor-guard", &DisplayPrefs::cursor_guard, "cursor guard", true},
                      ToggleCase{"cursor-guard", &DisplayPrefs::cursor_guard, "cursor guard", false},
                      ToggleCase{"focus-guard", &DisplayPrefs::focus_guard, "focus guard", true},
                      ToggleCase{"focus-guard", &DisplayPrefs::focus_guard, "focus guard", false},
                      ToggleCase{"gpu-pin", &DisplayPrefs::gpu_pin, "", true},
                      ToggleCase{"gpu-pin", &DisplayPrefs::gpu_pin, "", false}),
    toggle_name);

class TrayHandlerTest : public TrayWorld {
 protected:
  TrayHandlerTest() {
    // The first screen has no device name and lies left of the origin, so the plain-item cases
    // address it by its fp: fingerprint.
    screens_.set_screens(ScreenList{make_screen(std::nullopt, 2560, 720, -2560, 0),
                                    make_screen(R"(\\.\DISPLAY1)", 1920, 1080)});
  }
};

// Fullscreen is a check item whose operation, not the tray, saves: each of the three choices
// requests the negation of the current mark, and the mark then shows it.
TEST_F(TrayHandlerTest, FullscreenAsksForTheOppositeOfItsMarkAndShowsTheNewValue) {
  DisplayPrefs saved;
  saved.placement = PlacementMode::kScreen;
  saved.monitor = R"(\\.\DISPLAY1)";
  saved.fullscreen = true;
  save_prefs(saved);
  ASSERT_TRUE(start());
  ASSERT_EQ(tray_.checked("fullscreen"), true);
  for (const bool expected : {false, true, false}) {
    trace_.clear();
    ASSERT_TRUE(tray_.choose("fullscreen"));
    EXPECT_EQ(trace_.entries_of("actions"),
              std::vector<std::string>{expected ? "full screen on" : "full screen off"});
    EXPECT_EQ(tray_.checked("fullscreen"), expected);
  }
  // Saving the value is the placement's business, not the tray's.
  EXPECT_EQ(prefs_.load(), saved);
}

TEST_F(TrayHandlerTest, PlainItemsCallTheirOperationOnceAndSaveNothing) {
  struct Case {
    std::string id;
    std::vector<std::string> actions;
  };
  // Each plain id leads to exactly one traced operation; screen ids are "mon:" plus the screen's
  // id, a fingerprint for the unnamed screen and the device name for the other.
  const std::vector<Case> cases = {
      {"show", {"show by hand"}},
      {"place-auto", {"placement auto later"}},
      {"place-phone", {"placement phone later"}},
      {"mon:fp:2560x720@1+-2560,0", {"choose screen fp:2560x720@1+-2560,0"}},
      {R"(mon:\\.\DISPLAY1)", {R"(choose screen \\.\DISPLAY1)"}},
  };
  DisplayPrefs saved;
  // A non-default value, so a rewrite of the file from defaults would change the bytes compared at
  // the end.
  saved.cursor_guard = false;
  save_prefs(saved);
  const std::string file_before = read_file(*prefs_.path());
  ASSERT_TRUE(start());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    trace_.clear();
    ASSERT_TRUE(tray_.choose(c.id));
    EXPECT_EQ(trace_.entries_of("actions"), c.actions);
    // No plain item may write a log line either.
    EXPECT_EQ(trace_.entries_of("log"), std::vector<std::string>{});
  }
  EXPECT_EQ(read_file(*prefs_.path()), file_before);
}

TEST_F(TrayHandlerTest, HideHidesTheKioskWhenItExistsAndNothingElse) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(tray_.choose("hide"));
  // The trace was not cleared after start, so the build entry comes first; with no window labelled
  // main, choosing hide traces only the choice.
  EXPECT_EQ(trace_.entries(), (std::vector<std::string>{"tray: build \"Orvex\"", "tray: chose hide"}));

  WindowOptions options;
  options.label = "main";
  // Once a window labelled main exists, hide acts on it and leaves it invisible.
  ASSERT_TRUE(shell_.create_window(options).window);
  trace_.clear();
  ASSERT_TRUE(tray_.choose("hide"));
  EXPECT_EQ(trace_.entries(), (std::vector<std::string>{"tray: chose hide", "window main: hide"}));
  EXPECT_FALSE(shell_.sim_window("main")->state().visible);
}

TEST_F(TrayHandlerTest, RestartLogsTheReasonBeforeRestartingAndExitEndsTheLoopWithZero) {
  ASSERT_TRUE(start());
  trace_.clear();
  ASSERT_TRUE(tray_.choose("restart"));
  // The reason is logged first and only then is the restart requested.
  EXPECT_EQ(trace_.entries(),
            (std::vector<std::string>{"tray: chose restart", "log: exited restart from the tray",
                                      "shell: restart"}));
  EXPECT_TRUE(shell_.restart_requested());

  trace_.clear();
  ASSERT_TRUE(tray_.choose("quit"));
  // Exit ends the loop with code 0 and logs nothing.
  EXPECT_EQ(trace_.entries(), (std::vector<std::string>{"tray: chose quit", "shell: exit 0"}));
  EXPECT_EQ(shell_.exit_code(), 0);
}

TEST_F(TrayHandlerTest, OpenCrashLogUsesTheDefaultHandlerAndElseShowsTheFileInItsFolder) {
  // The crash log path is derived from APPDATA, here the temporary appdata folder.
  const std::string log_file = dir_.file("appdata") + "/com.lanterbrook.orvex/crash.log";
  ASSERT_EQ(crash_log_.path(), log_file);
  ASSERT_TRUE(start());

  trace_.clear();
  ASSERT_TRUE(tray_.choose("crash-log"));
  EXPECT_EQ(trace_.entries_of("opener"), std::vector<std::string>{"open " + log_file});

  // When the default handler fails, the same file is revealed in its folder, after the failed
  // open.
  opener_.open_succeeds = false;
  trace_.clear();
  ASSERT_TRUE(tray_.choose("crash-log"));
  EXPECT_EQ(trace_.entries_of("opener"),
            (std::vector<std::string>{"open " + log_file, "reveal " + log_file}));

  // Without the log folder there is no path to open.
  env_.unset("APPDATA");
  trace_.clear();
  ASSERT_TRUE(tray_.choose("crash-log"));
  // With APPDATA unset no path can be formed, so the opener is not called at all, yet the choice
  // still counts as handled.
  EXPECT_EQ(trace_.entries_of("opener"), std::vector<std::string>{});
}

TEST_F(TrayHandlerTest, UnknownIdsDoNothing) {
  ASSERT_TRUE(start());
  const std::string file_before = serialize_display_prefs(prefs_.load());
  // Near misses of real ids: the empty id, wrong case, a bare prefix without its colon, a trailing
  // space, underscores for hyphens, and shortened names.
  for (const std::string id : {"", "Show", "mon", "quit ", "exit", "cursor_guard", "gpu"}) {
    SCOPED_TRACE(id);
    trace_.clear();
    // Called on the handler directly, skipping the tray, so any trace entry would come from the
    // handler itself.
    handler_->on_menu_event(id);
    EXPECT_EQ(trace_.entries(), std::vector<std::string>{});
  }
  EXPECT_FALSE(shell_.exit_code().has_value());
  EXPECT_FALSE(shell_.restart_requested());
  // cursor-guard defaults to on and must stay so.
  EXPECT_EQ(handler_->check_mark("cursor-guard"), true);
  EXPECT_EQ(serialize_display_prefs(prefs_.load()), file_before);
}

}  // namespace
}  // namespace orvex::test
