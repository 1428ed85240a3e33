// The page-load hook: which pages count as the backend's, the two
// once-per-process steps (also under concurrent page loads) and the rescue
// evaluated in the kiosk 8 seconds later on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/bridge/legacy_rescue_script.h"
#include "core/bridge/page_load_hook.h"
#include "core/identity/identity.h"
#include "core/log/fatal_error.h"
#include "core/state/shell_state.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/unit/bridge/counting_spawner.h"

namespace orvex {
namespace {

// A virtual clock whose sleeps appear in the trace.
class TracedClock final : public Clock {
 public:
  TracedClock(sim::SimTrace& trace, FileTime start) : trace_(trace), clock_(start) {}
  FileTime now() override { return clock_.now(); }
  void sleep_for(std::chrono::milliseconds duration) override {
    trace_.record("clock", "sleep " + std::to_string(duration.count()) + " ms");
    clock_.sleep_for(duration);
  }

 private:
  sim::SimTrace& trace_;
  sim::SimClock clock_;
};

class PageLoadHookTest : public ::testing::Test {
 protected:
  PageLoadHookTest() {
    WindowOptions options;
    options.label = "main";
    options.content = std::string("orvex://app/index.html");
    shell_.create_window(options);
    trace_.clear();
  }

  int update_checks() const { return update_checks_.load(); }
  int notices() const { return notices_.load(); }
  std::vector<std::string> kiosk_scripts() { return shell_.sim_window("main")->evaluated_scripts(); }

  sim::SimTrace trace_;
  sim::SimScreens screens_;
  sim::SimWindowShell shell_{trace_, screens_};
  sim::SimThreadNames names_;
  test::CountingSpawner spawner_{names_};
  TracedClock clock_{trace_, sim::filetime_from_utc(2026, 12, 13, 9)};
  ShellState state_;
  std::atomic<int> update_checks_{0};
  std::atomic<int> notices_{0};
  PageLoadHook hook_{state_,
                     shell_,
                     spawner_,
                     clock_,
                     {[this] {
                        update_checks_.fetch_add(1);
                        trace_.record("hook", "update check");
                      },
                      [this] {
                        notices_.fetch_add(1);
                        trace_.record("hook", "display notice");
                      },
                      [this](const std::string& url) { trace_.record("hook", "back to the splash " + url); }},
                     "4.11.13",
                     nullptr};
};

TEST_F(PageLoadHookTest, OnlyPagesOnTheLoopbackNamesCount) {
  struct Case {
    std::string url;
    bool backend;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:3030/", true},
      {"http://localhost:3030/dashboard", true},
      {"https://127.0.0.1/", true},
      {"HTTP://LOCALHOST/", true},
      {"http://0x7f.1:3030/", true},
      {"http://user:pass@127.0.0.1:9/x", true},
      {"http://[::1]:3030/", false},
      {"http://127.0.0.2:3030/", false},
      {"http://localhost./", false},
      {"http://localhost.example/", false},
      {"http://app/index.html", false},
      {"orvex://app/index.html", false},
      {"orvex://localhost/index.html", true},
      {"file://localhost/etc", false},
      {"about:blank", false},
      {"data:text/html,localhost", false},
      {"", false},
      {"127.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_backend_page(c.url, nullptr), c.backend) << c.url;
}

TEST_F(PageLoadHookTest, OtherPagesDoNothingAndLeaveTheOnceStepsForLater) {
  hook_.on_page_load("orvex://app/index.html");
  hook_.on_page_load("https://example.com/");
  hook_.on_page_load("http://[::1]:3030/");
  spawner_.join_all();
  EXPECT_EQ(update_checks(), 0);
  EXPECT_EQ(notices(), 0);
  EXPECT_EQ(spawner_.started(), 0);
  EXPECT_FALSE(state_.update_check_started.load());
  EXPECT_FALSE(state_.legacy_rescue_started.load());

  hook_.on_page_load("http://127.0.0.1:3030/");
  spawner_.join_all();
  EXPECT_EQ(update_checks(), 1);
  EXPECT_EQ(notices(), 1);
}

TEST_F(PageLoadHookTest, FirstBackendLoadChecksNoticesAndRescuesEightSecondsLater) {
  const FileTime start = clock_.now();
  hook_.on_page_load("http://127.0.0.1:3030/");
  spawner_.join_all();
  EXPECT_EQ(trace_.entries(), (std::vector<std::string>{
                                  "hook: update check",
                                  "hook: display notice",
                                  "clock: sleep 8000 ms",
                                  "script main: " + legacy_rescue_script("4.11.13"),
                              }));
  EXPECT_EQ(clock_.now() - start, 8 * kFileTimeUnitsPerSecond);
  EXPECT_EQ(spawner_.started(), 1);
}

TEST_F(PageLoadHookTest, LaterLoadsOnlySendTheDisplayNotice) {
  for (int i = 0; i < 5; ++i) {
    hook_.on_page_load(i % 2 == 0 ? "http://127.0.0.1:3030/" : "http://localhost:3030/");
  }
  spawner_.join_all();
  EXPECT_EQ(update_checks(), 1);
  EXPECT_EQ(notices(), 5);
  EXPECT_EQ(spawner_.started(), 1);
  EXPECT_EQ(kiosk_scripts(), (std::vector<std::string>{legacy_rescue_script("4.11.13")}));
}

TEST_F(PageLoadHookTest, RunsForTheStartedAndTheFinishedNotification) {
  shell_.set_page_load_handler(
      [this](const std::string&, const std::string& url, PageLoadEvent) { hook_.on_page_load(url); });
  shell_.navigate("main", "http://127.0.0.1:3030/");
  spawner_.join_all();
  EXPECT_EQ(notices(), 2);
  EXPECT_EQ(update_checks(), 1);
}

// A dashboard that failed to load spends none of the once-only work; only
// the kiosk's own dashboard goes back to the splash.
TEST_F(PageLoadHookTest, AFailedLoadIsNoPageAndOnlyTheKiosksDashboardGoesBack) {
  hook_.on_page_failed("main", "http://127.0.0.1:3030/");
  hook_.on_page_failed("main", "https://example.com/");
  hook_.on_page_failed("main", "orvex://app/index.html");
  hook_.on_page_failed("spotlight", "http://localhost:3030/spotlight");
  hook_.on_page_failed("twitch-login", "http://127.0.0.1:3030/");
  spawner_.join_all();
  EXPECT_EQ(update_checks(), 0);
  EXPECT_EQ(notices(), 0);
  EXPECT_EQ(spawner_.started(), 0);
  EXPECT_EQ(trace_.entries_of("hook"),
            (std::vector<std::string>{"back to the splash http://127.0.0.1:3030/"}));
  // The first real page still gets the once-only work.
  hook_.on_page_load("http://127.0.0.1:3030/");
  spawner_.join_all();
  EXPECT_EQ(update_checks(), 1);
  EXPECT_EQ(spawner_.started(), 1);
}

TEST_F(PageLoadHookTest, TheRescueNeedsTheKioskWhenItWakes) {
  shell_.destroy("main");
  hook_.on_page_load("http://127.0.0.1:3030/");
  spawner_.join_all();
  EXPECT_EQ(spawner_.started(), 1);
  EXPECT_EQ(trace_.entries_of("clock"), (std::vector<std::string>{"sleep 8000 ms"}));
  EXPECT_TRUE(trace_.entries_of("script main").empty());
  // It stays done for the process.
  WindowOptions options;
  options.label = "main";
  shell_.create_window(options);
  hook_.on_page_load("http://127.0.0.1:3030/");
  spawner_.join_all();
  EXPECT_EQ(spawner_.started(), 1);
  EXPECT_TRUE(kiosk_scripts().empty());
}

TEST_F(PageLoadHookTest, ConcurrentLoadsRunEachOnceStepOnce) {
  constexpr int kThreads = 8;
  constexpr int kLoadsEach = 50;
  std::atomic<bool> go{false};
  std::vector<std::thread> webviews;
  for (int t = 0; t < kThreads; ++t) {
    webviews.emplace_back([this, &go, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kLoadsEach; ++i) {
        hook_.on_page_load(t % 2 == 0 ? "http://127.0.0.1:3030/" : "http://localhost:3030/spotlight");
      }
    });
  }
  go.store(true);
  for (auto& webview : webviews) webview.join();
  spawner_.join_all();
  EXPECT_EQ(update_checks(), 1);
  EXPECT_EQ(notices(), kThreads * kLoadsEach);
  EXPECT_EQ(spawner_.started(), 1);
  EXPECT_EQ(kiosk_scripts().size(), 1u);
}

TEST_F(PageLoadHookTest, ARescueThreadThatCannotStartIsTheFatalError) {
  spawner_.refuse_threads(true);
  EXPECT_THROW(hook_.on_page_load("http://127.0.0.1:3030/"), FatalError);
  EXPECT_EQ(update_checks(), 1);
  EXPECT_EQ(notices(), 1);
}

TEST(PageLoadHookActions, MissingActionsAreSkipped) {
  sim::SimTrace trace;
  sim::SimScreens screens;
  sim::SimWindowShell shell(trace, screens);
  sim::SimThreadNames names;
  test::CountingSpawner spawner(names);
  sim::SimClock clock(0);
  ShellState state;
  PageLoadHook hook(state, shell, spawner, clock, {}, std::string(identity::kVersion), nullptr);
  hook.on_page_load("http://localhost/");
  spawner.join_all();
  EXPECT_TRUE(state.update_check_started.load());
  EXPECT_TRUE(state.legacy_rescue_started.load());
  EXPECT_EQ(spawner.started(), 1);
}

}  // namespace
}  // namespace orvex
