// The kiosk's own command implementations, alone and behind the navigation
// decision, on the simulated platform with the real preferences file.
#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <string>
#include <vector>

#include "core/bridge/command_threads.h"
#include "core/bridge/home_bubble.h"
#include "core/bridge/kiosk_commands.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/ports/opener.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/support/dashboard_request.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/bridge/counting_spawner.h"
#include "tests/unit/bridge/fake_placement.h"

namespace orvex {
namespace {

using Entries = std::vector<std::string>;

// Log lines go into the simulated trace, in order with everything else.
class TraceLog final : public LogSink {
 public:
  // Keeps a reference only, so the trace must outlive the sink; in the fixture `trace_` is
  // declared before `log_`, which keeps that order on construction and destruction.
  explicit TraceLog(sim::SimTrace& trace) : trace_(trace) {}
  void log_line(std::string_view tag, std::string_view message) noexcept override {
    // Logged lines go under the "log" tag, so a test that compares the whole trace sees them
    // between shell and navigation entries, as RestartWritesItsLineFirst does.
    trace_.record("log", std::string(tag) + " " + std::string(message));
  }

 private:
  sim::SimTrace& trace_;
};

// Every call reports failure, so these tests can observe only commands: nothing handed to the
// system ever succeeds here.
class NoOpener final : public Opener {
 public:
  bool open(const std::string&) override { return false; }
  bool reveal(const std::string&) override { return false; }
  bool launch(const std::string&, const std::vector<std::string>&) override { return false; }
};

class KioskCommandsTest : public ::testing::Test {
 protected:
  KioskCommandsTest() {
    // One screen is registered before the window is created, so the kiosk window always has a
    // display to sit on.
    screens_.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY1", 1920, 1080)});
    WindowOptions options;
    options.label = "main";
    options.content = std::string("http://127.0.0.1:3030/");
    // The callback names `navigation_`, a member declared later; it is safe to run here because
    // the constructor body starts only after every member is built.
    options.on_navigation = [this](const NavigationRequest& request) { return navigation_.decide(request); };
    shell_.create_window(options);
    // Window creation writes to the trace, so clearing it lets tests that expect an empty or exact
    // trace start from nothing.
    trace_.clear();
  }

  // Builds the operations that `KioskCommands` forwards to other parts; each one only records an
  // "operation" entry, so a test can see which one ran and with what argument.
  KioskCommands::Operations operations() {
    KioskCommands::Operations ops;
    // Each closure captures its text by value, so `note("update")` later records "update" under
    // the "operation" tag, whatever happens to the caller's string.
    auto note = [this](std::string text) { return [this, text] { trace_.record("operation", text); }; };
    // For boolean operations the state is appended: `set_game_state(true)` records "game on" and
    // `set_game_state(false)` records "game off".
    auto note_bool = [this](std::string text) {
      return [this, text](bool on) { trace_.record("operation", text + (on ? " on" : " off")); };
    };
    ops.open_search_overlay = note("search overlay");
    ops.open_login_window = note("login window");
    ops.set_home_gesture = note_bool("home gesture");
    ops.enable_task = note("enable task");
    ops.run_bootstrap = note("bootstrap");
    ops.start_typing = note("start typing");
    ops.end_typing = note("end typing");
    ops.set_game_state = note_bool("game");
    ops.start_update = note("update");
    ops.restore_pointer = note("restore pointer");
    return ops;
  }

  // Command threads are joined before returning, so entries written on those threads are already
  // in the trace when the test checks it; an empty decision counts as allowed.
  NavigationDecision navigate(const std::string& url) {
    const auto decision = shell_.navigate("main", url);
    spawner_.join_all();
    return decision.value_or(NavigationDecision::kAllow);
  }

  // The temporary directory is declared first, so it exists before the folders and the preferences
  // store that point into it, and it is removed last.
  test::TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_{env_, dir_.path()};
  posix::PosixFiles files_;
  // Preferences go through the real POSIX file code into the temporary folder, so `load()` in the
  // tests reads what the commands actually wrote.
  PrefsStore prefs_{folders_, files_};
  sim::SimTrace trace_;
  sim::SimScreens screens_;
  sim::SimWindowShell shell_{trace_, screens_};
  sim::SimDesktop desktop_{trace_, shell_};
  sim::SimThreadNames names_;
  test::CountingSpawner spawner_{names_};
  TraceLog log_{trace_};
  NoOpener opener_;
  ShellState state_;
  test::FakePlacement placement_{trace_};
  HomeBubble bubble_{state_, shell_, desktop_, placement_};
  // `operations()` runs during member initialisation; the closures it returns use `trace_`, which
  // is declared earlier and therefore already built.
  KioskCommands commands_{state_, shell_, log_, prefs_, placement_, bubble_, operations()};
  sim::SimClock clock_{0};
  // `clock_` is declared just before, so it is constructed by the time the command threads take
  // it.
  CommandThreads threads_{spawner_, log_, clock_};
  // Atomic because the navigation reads the backend port at every decision rather than copying it
  // once.
  std::atomic<std::uint16_t> backend_port{test::kDashboardPort};
  // Built last, because it needs the commands, the threads, the opener and the port; no IDNA
  // converter is given here.
  KioskNavigation navigation_{commands_, threads_, opener_, shell_.builtin_origin(), backend_port, nullptr};
};

// Every display URL is refused as a page load; the placement fake's entries show what reached it.
// The `%5C` escapes decode to backslashes, a 257-character screen id reaches nothing, and a
// missing `on=` or an unknown verb reaches nothing either.
TEST_F(KioskCommandsTest, DisplayCommandsReachThePlacementOperations) {
  struct Case {
    std::string url;
    Entries placement;
  };
  const std::vector<Case> cases = {
      {"orvex-display:auto", {"set placement mode auto"}},
      {"orvex-display:phone", {"set placement mode phone"}},
      {"orvex-display:phone?now=1", {"set placement mode phone now"}},
      {"orvex-display:screen?id=%5C%5C.%5CDISPLAY2", {"choose screen \\\\.\\DISPLAY2"}},
      // The full-screen value goes with the choice, which stores it first.
      {"orvex-display:screen?id=%5C%5C.%5CDISPLAY2&fullscreen=0",
       {"choose screen \\\\.\\DISPLAY2 with full screen off"}},
      {"orvex-display:screen?id=%5C%5C.%5CDISPLAY2&fullscreen=1",
       {"choose screen \\\\.\\DISPLAY2 with full screen on"}},
      {"orvex-display:screen?id=" + std::string(257, 'x') + "&fullscreen=0", {}},
      {"orvex-display:fullscreen?on=1", {"set full screen on"}},
      {"orvex-display:fullscreen?on=0", {"set full screen off"}},
      {"orvex-display:fullscreen", {}},
      {"orvex-display:elsewhere", {}},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty trace, so the placement entries belong to that URL alone.
    trace_.clear();
    EXPECT_EQ(navigate(c.url), NavigationDecision::kRefuse) << c.url;
    EXPECT_EQ(trace_.entries_of("placement"), c.placement) << c.url;
  }
}

// Each URL must trigger exactly one operation from `operations()`, with booleans traced as "on" or
// "off".
TEST_F(KioskCommandsTest, OperationsOfOtherPartsGetTheirArguments) {
  struct Case {
    std::string url;
    Entries operations;
  };
  const std::vector<Case> cases = {
      {"orvex-app:spotlight-open", {"search overlay"}},
      {"orvex-app:twitch-login", {"login window"}},
      {"orvex-home:gesture-on", {"home gesture on"}},
      {"orvex-home:gesture-off", {"home gesture off"}},
      {"orvex-setup:enable-task", {"enable task"}},
      {"orvex-setup:run", {"bootstrap"}},
      {"orvex-focus:type-start", {"start typing"}},
      {"orvex-focus:type-end", {"end typing"}},
      {"orvex-focus:guard-on", {"game on"}},
      {"orvex-focus:guard-off", {"game off"}},
      {"orvex-update:", {"update"}},
      {"orvex-cursor:", {"restore pointer"}},
  };
  for (const auto& c : cases) {
    trace_.clear();
    navigate(c.url);
    EXPECT_EQ(trace_.entries_of("operation"), c.operations) << c.url;
  }
}

TEST_F(KioskCommandsTest, OperationsNotHandedInDoNothing) {
  // An empty `Operations` leaves every function unset; each call below must then do nothing at
  // all, not even write to the trace.
  KioskCommands bare(state_, shell_, log_, prefs_, placement_, bubble_, {});
  bare.open_search_overlay();
  bare.open_login_window();
  bare.set_home_gesture(true);
  bare.enable_task();
  bare.run_bootstrap();
  bare.start_typing();
  bare.end_typing();
  bare.set_game_state(true);
  bare.start_update();
  bare.restore_pointer();
  // The constructor cleared the trace, so any entry here could only come from one of the calls
  // above.
  EXPECT_TRUE(trace_.entries().empty());
}

// The log line comes first, then the shell restart, then the navigation entry: the command runs
// inline, before the decision itself is recorded.
TEST_F(KioskCommandsTest, RestartWritesItsLineFirst) {
  EXPECT_EQ(navigate("orvex-app:restart"), NavigationDecision::kRefuse);
  EXPECT_EQ(trace_.entries(), (Entries{"log: exited restart from the dashboard", "shell: restart",
                                       "navigation main: orvex-app:restart -> refused"}));
  EXPECT_TRUE(shell_.restart_requested());
}

TEST_F(KioskCommandsTest, RemoteDesktopHidingSwitchesAtOnceAndStoresThePreference) {
  // Both the live switch in the shared state and the stored preference change; the stored write is
  // the part the navigation puts on a thread, which `navigate` joins.
  navigate("orvex-home:rdp-on");
  EXPECT_TRUE(state_.hide_on_rdp_on.load());
  EXPECT_TRUE(prefs_.load().hide_on_rdp);
  // Nothing is hidden or shown by the command itself.
  EXPECT_TRUE(trace_.entries_of("window main").empty());

  navigate("orvex-home:rdp-off");
  EXPECT_FALSE(state_.hide_on_rdp_on.load());
  // A default `DisplayPrefs` with only `hide_on_rdp` off must equal what was loaded, so turning
  // the switch off stores nothing else.
  DisplayPrefs expected;
  expected.hide_on_rdp = false;
  EXPECT_EQ(prefs_.load(), expected);
}

// Shows the order of steps: the live switch is set inline before the thread that stores the
// preference starts, so a reader of the switch never lags behind the request.
TEST_F(KioskCommandsTest, RemoteDesktopSwitchIsSetBeforeItsThreadStarts) {
  // A spawner that looks at the switch when the storing thread is started.
  class LookingSpawner final : public Spawner {
   public:
    LookingSpawner(ThreadNames& names, ShellState& state)
        : Spawner(names, Mode::kJoinOnDestruction), state_(state) {}
    std::vector<bool> seen;

   protected:
    // Records the switch at the moment each thread is asked to start, then starts it the ordinary
    // way.
    bool start_thread(std::function<void()> task) override {
      seen.push_back(state_.hide_on_rdp_on.load());
      return Spawner::start_thread(std::move(task));
    }

   private:
    ShellState& state_;
  };
  // A separate spawner, threads object and navigation are used so that this spawner sees every
  // thread these two commands start.
  LookingSpawner spawner(names_, state_);
  CommandThreads threads(spawner, log_, clock_);
  KioskNavigation navigation(commands_, threads, opener_, shell_.builtin_origin(), backend_port, nullptr);
  navigation.decide(test::dashboard_asks("orvex-home:rdp-on"));
  spawner.join_all();
  navigation.decide(test::dashboard_asks("orvex-home:rdp-off"));
  spawner.join_all();
  // One entry per command: true after rdp-on and false after rdp-off, each taken before its thread
  // ran.
  EXPECT_EQ(spawner.seen, (std::vector<bool>{true, false}));
}

TEST_F(KioskCommandsTest, HomeCommandsAndToggleActOnTheKiosk) {
  // A saved screen is set so that "return" has somewhere to resolve to.
  placement_.saved_screen = sim::make_screen("\\\\.\\DISPLAY1", 1920, 1080);
  // An empty home argument collapses the kiosk into the bubble; "return" then reopens it, asking
  // placement to resolve the saved screen and place the kiosk.
  navigate("orvex-home:");
  EXPECT_TRUE(state_.collapsed_to_bubble.load());
  navigate("orvex-home:return");
  EXPECT_FALSE(state_.collapsed_to_bubble.load());
  EXPECT_EQ(trace_.entries_of("placement"), (Entries{"resolve saved screen", "place kiosk"}));

  trace_.clear();
  // Toggling reads the window's current full-screen state, so two toggles against a fake that
  // never changes the window ask for the same thing twice.
  navigate("orvex-fullscreen:toggle");
  navigate("orvex-fullscreen:toggle");
  EXPECT_EQ(trace_.entries_of("placement"), (Entries{"set full screen on", "set full screen on"}))
      << "the fake placement does not change the window, so both toggles ask for the same";
}

}  // namespace
}  // namespace orvex
