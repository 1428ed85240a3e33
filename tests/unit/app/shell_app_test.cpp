// The whole set-up on the simulated platform: what a launch leaves in the
// log, on the windows, in the registry and among started programs.
#include "core/app/shell_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "tests/unit/app/shell_world.h"

namespace orvex {
namespace {

using test::kRunKey;
using test::kStart;
using test::make_screen;
using test::ShellWorld;

TEST(ShellSetup, APlainStartPlacesTheKioskOnTheEdgeAndRunsEveryStepInOrder) {
  ShellWorld world;
  world.launch();
  ASSERT_FALSE(world.setup_error) << *world.setup_error;
  EXPECT_EQ(world.log_lines(),
            std::vector<std::string>{
                "display started by hand; show on: automatic; screens: \\\\.\\DISPLAY1 1920x1080@1 "
                "at 0,0, \\\\.\\DISPLAY2 2560x720@1 at 1920,0; placed: kiosk on 2560x720@1"});
  auto kiosk = world.shell.sim_window("main");
  ASSERT_NE(kiosk, nullptr);
  const auto state = kiosk->state();
  EXPECT_TRUE(state.fullscreen);
  EXPECT_EQ((std::pair{state.x, state.y}), (std::pair{1920, 0}));
  EXPECT_EQ(kiosk->options().title, "Orvex");
  EXPECT_EQ(kiosk->options().min_inner_size, (LogicalSize{640, 240}));
  EXPECT_EQ(kiosk->options().background, (Rgba{6, 8, 10, 255}));
  EXPECT_NE(kiosk->options().init_script->find("try{window.__ORVEX_PORT__=3030;}catch(e){}"),
            std::string::npos);

  // The order of the steps, as the platform saw them.
  const long created = world.first("shell: create main");
  const long placed = world.first("window main: fullscreen on");
  const long tray = world.first("tray: build");
  const long task_query = world.first("processes: run \"C:\\Windows\\System32\\schtasks.exe\" /Query");
  const long run_value = world.first("registry: write HKCU\\" + std::string(kRunKey));
  const long edge_swipe = world.first("processes: run \"C:\\Windows\\System32\\reg.exe\" add");
  for (long index : {created, placed, tray, task_query, run_value, edge_swipe}) EXPECT_GE(index, 0);
  EXPECT_LT(created, placed);
  EXPECT_LT(placed, tray);
  EXPECT_LT(tray, task_query);
  EXPECT_LT(task_query, run_value);
  EXPECT_LT(run_value, edge_swipe);

  // The named threads run (and end once the kiosk is gone).
  const auto names = world.names.names();
  for (const char* name : {"orvex-display-watchdog", "orvex-cursor-guard", "orvex-focus-guard"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  const auto run = world.registry.value(RegistryHive::kCurrentUser, kRunKey, "Orvex");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->text, "\"C:\\Program Files\\Orvex\\orvex.exe\" --autostart");
  EXPECT_FALSE(world.app->state().shown_by_hand.load());
}

TEST(ShellSetup, PhoneModeAtSignInStaysHiddenAndByHandShowsTheWindow) {
  for (const bool at_login : {true, false}) {
    ShellWorld world;
    world.write_prefs(R"({"fullscreen": false, "placement": "phone"})");
    world.launch(at_login ? std::vector<std::string>{"--autostart"} : std::vector<std::string>{});
    ASSERT_FALSE(world.setup_error);
    auto kiosk = world.shell.sim_window("main");
    ASSERT_NE(kiosk, nullptr);
    EXPECT_EQ(kiosk->options().visible, !at_login) << at_login;
    EXPECT_EQ(kiosk->state().visible, !at_login) << at_login;
    EXPECT_EQ(world.app->state().shown_by_hand.load(), !at_login);
    EXPECT_EQ(world.log_lines().at(0).rfind(at_login ? "display started at login; show on: phone;"
                                                     : "display started by hand; show on: phone;",
                                            0),
              0u)
        << world.log_lines().at(0);
    // Phone mode keeps no sign-in entry.
    EXPECT_FALSE(world.registry.value(RegistryHive::kCurrentUser, kRunKey, "Orvex").has_value());
  }
}

TEST(ShellSetup, WithoutReadableScreensTheKioskOpensAtTheDefaultSize) {
  ShellWorld world;
  world.screens.set_screens(std::nullopt);
  world.launch();
  ASSERT_FALSE(world.setup_error);
  auto kiosk = world.shell.sim_window("main");
  ASSERT_NE(kiosk, nullptr);
  EXPECT_EQ(kiosk->options().inner_size, (LogicalSize{2560, 720}));
  EXPECT_FALSE(kiosk->options().fullscreen);
  EXPECT_NE(
      world.log_lines().at(0).find("; screens: none readable; placed: hidden until its screen is connected"),
      std::string::npos)
      << world.log_lines().at(0);
}

TEST(ShellSetup, AnotherBackendPortSkipsTheNudgeAndReachesThePage) {
  ShellWorld world;
  world.env.set("ORVEX_PORT", "+3031");
  world.launch();
  EXPECT_EQ(world.app->state().backend_port.load(), 3031);
  EXPECT_LT(world.first("processes: run \"C:\\Windows\\System32\\schtasks.exe\""), 0);
  EXPECT_NE(world.shell.sim_window("main")->options().init_script->find("__ORVEX_PORT__=3031;"),
            std::string::npos);
}

TEST(ShellSetup, TheKioskLetsOnlyItsBuiltInPagesAndTheBackendReachLoopback) {
  for (const auto& [variable, port] : {std::pair{"", "3030"}, std::pair{"4000", "4000"}}) {
    ShellWorld world;
    if (*variable != '\0') world.env.set("ORVEX_PORT", variable);
    world.launch();
    const auto& may_reach = world.shell.sim_window("main")->options().may_reach_loopback;
    ASSERT_TRUE(may_reach) << port;
    const std::string backend = std::string("http://127.0.0.1:") + port + "/";
    EXPECT_TRUE(may_reach("orvex://app/index.html")) << port;
    EXPECT_TRUE(may_reach(backend)) << port;
    EXPECT_FALSE(may_reach(port == std::string("3030") ? "http://127.0.0.1:4000/" : "http://127.0.0.1:3030/"))
        << port;
    EXPECT_FALSE(may_reach("https://www.twitch.tv/")) << port;
  }
}

// The kiosk shows nothing of the internet: it does not ask for reputation
// checks (the sign-in window and the overlay do).
TEST(ShellSetup, TheKioskDoesNotAskForReputationChecks) {
  ShellWorld world;
  world.launch();
  EXPECT_FALSE(world.shell.sim_window("main")->options().reputation_checking);
}

// The hand-over to the dashboard leaves one line: the first backend page the
// kiosk finished loading. The splash, a load only started, another window's
// backend page and later dashboard loads leave none.
TEST(ShellSetup, TheKiosksFirstFinishedDashboardLoadIsLoggedOnce) {
  struct Load {
    const char* label;
    const char* url;
    PageLoadEvent event;
  };
  const std::vector<Load> loads = {
      {"main", "orvex://app/index.html", PageLoadEvent::kFinished},
      {"spotlight", "http://127.0.0.1:3030/spotlight?frameless=1", PageLoadEvent::kFinished},
      {"main", "http://127.0.0.1:3030/", PageLoadEvent::kStarted},
      {"main", "http://127.0.0.1:3030/", PageLoadEvent::kFinished},
      {"main", "http://localhost:3030/settings", PageLoadEvent::kFinished},
      {"main", "http://127.0.0.1:3030/", PageLoadEvent::kFinished},
  };
  ShellWorld world;
  world.launch();
  const std::size_t before = world.log_lines().size();
  for (const auto& load : loads) world.shell.report_page_load(load.label, load.url, load.event);
  const auto lines = world.log_lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
            std::vector<std::string>{"dashboard loaded http://127.0.0.1:3030/"});
}

TEST(ShellSetup, AKioskThatCannotBeBuiltFailsTheSetUp) {
  ShellWorld world;
  world.shell.fail_next_create("main", "no webview runtime");
  world.launch();
  EXPECT_EQ(world.setup_error, "no webview runtime");
}

TEST(ShellSetup, ATrayThatCannotBeBuiltIsReportedAndSetUpGoesOn) {
  ShellWorld world;
  world.tray.fail_next_build("no status-notifier host");
  world.launch();
  EXPECT_FALSE(world.setup_error);
  EXPECT_EQ(world.errors.str(), "failed to build tray icon: no status-notifier host\n");
  EXPECT_GE(world.first("processes: run \"C:\\Windows\\System32\\reg.exe\" add"), 0);
}

// The tray's switches as the application wires them: each choice flips the
// live switch and the saved field once, and a change the page saved after
// the menu was built survives the save.
TEST(ShellTray, EachSwitchSavesItsOwnFieldAndKeepsWhatWasSavedMeanwhile) {
  struct Case {
    const char* id;
    bool DisplayPrefs::*field;
    std::atomic<bool> ShellState::*live;  // null: read at the next start only
  };
  const Case cases[] = {
      {"cursor-guard", &DisplayPrefs::cursor_guard, &ShellState::cursor_guard_on},
      {"focus-guard", &DisplayPrefs::focus_guard, &ShellState::focus_guard_on},
      {"gpu-pin", &DisplayPrefs::gpu_pin, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ShellWorld world;
    world.screens.set_adapters(
        AdapterList{{"Intel(R) UHD Graphics 620", "\\\\.\\DISPLAY1", 1920, 1080, true, false},
                    {"NVIDIA GeForce RTX 3060 Laptop GPU", "\\\\.\\DISPLAY2", 2560, 720, false, false}});
    world.launch();
    ASSERT_FALSE(world.setup_error);
    ASSERT_EQ(world.tray.checked(c.id), true);
    const bool gpu_pin_at_start = world.app->state().gpu_pin_at_start.load();

    // The page moves the kiosk to another screen after the menu was built.
    PrefsStore store(world.folders, world.files);
    DisplayPrefs meanwhile = store.load();
    meanwhile.placement = PlacementMode::kScreen;
    meanwhile.monitor = "\\\\.\\DISPLAY1";
    meanwhile.monitor_fingerprint = "1920x1080@1";
    meanwhile.fullscreen = false;
    meanwhile.hide_on_rdp = true;
    ASSERT_TRUE(store.save(meanwhile));

    for (const bool expected : {false, true}) {
      SCOPED_TRACE(expected ? "on again" : "off");
      ASSERT_TRUE(world.tray.choose(c.id));
      DisplayPrefs want = meanwhile;
      want.*c.field = expected;
      EXPECT_EQ(serialize_display_prefs(store.load()), serialize_display_prefs(want));
      EXPECT_EQ(world.tray.checked(c.id), expected);
      if (c.live) {
        EXPECT_EQ((world.app->state().*c.live).load(), expected);
      } else {
        EXPECT_EQ(world.app->state().gpu_pin_at_start.load(), gpu_pin_at_start);
      }
    }
  }
}

TEST(SecondInstance, ASignInLaunchChangesNothingAndOthersBringTheKioskBack) {
  ShellWorld world;
  world.launch();
  auto kiosk = world.shell.sim_window("main");
  kiosk->hide();
  world.trace.clear();
  world.app->on_second_instance({"--autostart"}, "C:\\");
  EXPECT_TRUE(world.trace.entries_of("window main").empty());

  world.app->on_second_instance({}, "C:\\");
  EXPECT_TRUE(kiosk->state().visible);
  EXPECT_TRUE(world.app->state().shown_by_hand.load());
  EXPECT_EQ((std::pair{kiosk->state().x, kiosk->state().y}), (std::pair{1920, 0}));

  // Collapsed into the bubble: only shown, un-minimised and focused.
  world.app->state().collapsed_to_bubble.store(true);
  world.trace.clear();
  world.app->on_second_instance({"--other"}, "C:\\");
  EXPECT_EQ(world.trace.entries_of("window main"), (std::vector<std::string>{"show", "unminimize", "focus"}));
}

TEST(Lifecycle, RestartWritesItsLineFirstAndTheExitEventSaysCleanShutdown) {
  ShellWorld world;
  world.launch();
  world.app->restart("restart from the tray");
  EXPECT_TRUE(world.shell.restart_requested());
  EXPECT_EQ(world.log_lines().back(), "exited restart from the tray");
  world.app->on_exit_event();
  EXPECT_EQ(world.log_lines().back(), "exited clean shutdown");
  world.app->quit();
  EXPECT_EQ(world.shell.exit_code(), 0);
}

// The sign-in entry is brought in line after every placement change, which
// a page can ask for in a loop: a failure that repeats is logged once a
// minute, with the count of the lines held back.
TEST(ShellSignIn, AFailureThatRepeatsIsLoggedOnceAMinute) {
  class QuotingFails final : public SignInEntry {
   public:
    std::optional<bool> is_enabled() override { return true; }
    bool enable() override { return true; }
    bool disable() override { return true; }
    long write_command_line(const std::string&) override { return 5; }
  };
  ShellWorld world;
  QuotingFails entry;
  world.app = std::make_unique<ShellApp>(
      ShellPlatform{world.env, world.folders, world.time, world.files, world.shell, world.screens,
                    world.desktop, world.processes, world.net, world.opener, world.tray, entry, world.spawner,
                    world.log, world.errors},
      std::vector<std::string>{});
  ASSERT_FALSE(world.app->setup());
  for (int i = 0; i < 100; ++i) world.app->placement().set_placement_mode(PlacementMode::kAuto, false);
  world.time.advance_by(std::chrono::seconds(60));
  world.app->placement().set_placement_mode(PlacementMode::kAuto, false);
  std::vector<std::string> autostart;
  for (const auto& line : world.log_lines()) {
    if (line.rfind("autostart ", 0) == 0) autostart.push_back(line);
  }
  EXPECT_EQ(autostart, (std::vector<std::string>{
                           "autostart could not quote the login entry (error 5)",
                           "autostart could not quote the login entry (error 5) (100 more like it held back)",
                       }));
}

// A kiosk heals itself: a dashboard load that fails (the backend restarting,
// as its own update does) goes back to the splash, which waits for the
// backend and hands over again; the failure spends none of the once-only
// work of a page load.
TEST(ShellKiosk, ADashboardThatFailedToLoadGoesBackToTheSplash) {
  ShellWorld world;
  world.launch();
  ASSERT_FALSE(world.setup_error) << *world.setup_error;
  auto kiosk = world.shell.sim_window("main");
  ASSERT_NE(kiosk, nullptr);
  const std::string splash = kiosk->state().url;
  const std::string dashboard = "http://127.0.0.1:3030/";
  const std::string back = "navigation the dashboard did not load (" + dashboard + "); back to the splash";

  // The splash hands over while the backend restarts.
  EXPECT_EQ(world.shell.navigate_failing("main", dashboard), NavigationDecision::kAllow);
  EXPECT_EQ(kiosk->state().url, splash);
  EXPECT_GE(world.first("window main: load built-in page /index.html"), 0);
  EXPECT_FALSE(world.app->state().update_check_started.load());
  EXPECT_FALSE(world.app->state().legacy_rescue_started.load());
  EXPECT_EQ(world.log_lines().back(), back);

  // It hands over again; the dashboard loads and gets the once-only work.
  EXPECT_EQ(world.shell.navigate("main", dashboard), NavigationDecision::kAllow);
  EXPECT_EQ(kiosk->state().url, dashboard);
  EXPECT_TRUE(world.app->state().update_check_started.load());

  // A reload of the dashboard that fails later heals the same way; a page
  // of another window that fails is that window's own business.
  EXPECT_EQ(world.shell.navigate_failing("main", dashboard), NavigationDecision::kAllow);
  EXPECT_EQ(kiosk->state().url, splash);
  const auto lines = world.log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), back), 2);
}

}  // namespace
}  // namespace orvex
