// A page that sends commands as fast as it can set its location: the shell
// keeps a small number of threads per kind of command, drops the rest with a
// log line a minute, and carries on once the threads have ended.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/bridge/command_threads.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/bridge/shell_commands.h"
#include "platform/sim/sim_recording_opener.h"
#include "platform/sim/sim_system.h"
#include "tests/support/dashboard_request.h"
#include "tests/support/recording_log.h"
#include "tests/unit/bridge/counting_spawner.h"

namespace orvex {
namespace {

// Commands whose threaded actions wait until the test opens the gate, as a
// slow save or a hanging program would; inline actions do nothing.
class GatedCommands final : public ShellCommands {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int ran() const { return ran_.load(); }

  void open_search_overlay() override { wait(); }
  void open_login_window() override { wait(); }
  void restart_from_dashboard() override {}
  void go_home() override {}
  void return_home() override {}
  bool set_remote_desktop_switch(bool on) override { return switch_.exchange(on); }
  void set_remote_desktop_hiding(bool) override { wait(); }
  void set_home_gesture(bool) override { wait(); }
  void enable_task() override { wait(); }
  void run_bootstrap() override { wait(); }
  void start_typing() override {}
  void end_typing() override {}
  void set_game_state(bool) override {}
  void start_update() override {}
  void restore_pointer() override {}
  void display_auto() override { wait(); }
  void display_phone(bool) override { wait(); }
  void display_screen(const std::string&, std::optional<bool>) override { wait(); }
  void display_fullscreen(bool) override { wait(); }
  void toggle_fullscreen() override {}

 private:
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
    ran_.fetch_add(1);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::atomic<int> ran_{0};
  std::atomic<bool> switch_{false};
};

class CommandFloodTest : public ::testing::Test {
 protected:
  ~CommandFloodTest() override {
    commands_.open();
    spawner_.join_all();
  }

  void flood(const std::vector<std::string>& urls, int rounds) {
    for (int i = 0; i < rounds; ++i) {
      for (const auto& url : urls)
        ASSERT_EQ(navigation_.decide(test::dashboard_asks(url)), NavigationDecision::kRefuse) << url;
    }
  }

  sim::SimThreadNames names_;
  test::CountingSpawner spawner_{names_};
  GatedCommands commands_;
  sim::RecordingOpener opener_;
  test::RecordingLog log_;
  sim::SimClock clock_{sim::filetime_from_utc(2026, 12, 1)};
  CommandThreads threads_{spawner_, log_, clock_};
  std::atomic<std::uint16_t> backend_port{test::kDashboardPort};
  KioskNavigation navigation_{commands_,    threads_, opener_, BuiltinOrigin{"orvex", "app"},
                              backend_port, nullptr};
};

TEST_F(CommandFloodTest, EachKindOfCommandHasAtMostTwoThreadsAndTheRestIsDroppedWithOneLine) {
  const std::vector<std::string> urls = {
      "orvex-display:auto",       "orvex-display:screen?id=DUMMY1", "orvex-home:rdp-on",
      "orvex-home:gesture-off",   "orvex-setup:enable-task",        "orvex-setup:run",
      "orvex-app:spotlight-open", "orvex-app:twitch-login",
  };
  flood(urls, 500);
  EXPECT_EQ(spawner_.started(), 7 * CommandThreads::kPerCommand)
      << "seven kinds (the two display verbs are one kind), two threads each";
  EXPECT_EQ(threads_.in_flight(CommandAction::kDisplay), 2);
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{
                "thread page command `display` dropped: 2 of its kind are still running",
                "thread page command `set_remote_desktop_hiding` dropped: 2 of its kind are still running",
                "thread page command `set_home_gesture` dropped: 2 of its kind are still running",
                "thread page command `enable_task` dropped: 2 of its kind are still running",
                "thread page command `run_bootstrap` dropped: 2 of its kind are still running",
                "thread page command `open_search_overlay` dropped: 2 of its kind are still running",
                "thread page command `open_login_window` dropped: 2 of its kind are still running",
            }));
  // Quick commands run inline and are never dropped.
  EXPECT_EQ(navigation_.decide(test::dashboard_asks("orvex-home:return")), NavigationDecision::kRefuse);

  // The threads end; the next taps run again, and the minute's drops are told.
  commands_.open();
  spawner_.join_all();
  EXPECT_EQ(commands_.ran(), 7 * CommandThreads::kPerCommand);
  EXPECT_EQ(threads_.in_flight(CommandAction::kDisplay), 0);
  log_.clear();
  flood({"orvex-display:auto"}, 1);
  spawner_.join_all();
  EXPECT_EQ(commands_.ran(), 7 * CommandThreads::kPerCommand + 1);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(CommandFloodTest, TheDropLineComesBackAfterAMinuteWithTheCountHeldBack) {
  flood({"orvex-display:auto"}, 2 + 1 + 40);
  clock_.advance(std::chrono::seconds(59));
  flood({"orvex-display:auto"}, 5);
  clock_.advance(std::chrono::seconds(1));
  flood({"orvex-display:auto"}, 1);
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{
                "thread page command `display` dropped: 2 of its kind are still running",
                "thread page command `display` dropped: 2 of its kind are still running (45 more "
                "like it held back)",
            }));
  EXPECT_EQ(spawner_.started(), 2);
}

TEST_F(CommandFloodTest, ADroppedRemoteDesktopCommandLeavesTheLiveSwitchAlone) {
  flood({"orvex-home:rdp-on"}, 2);
  flood({"orvex-home:rdp-off"}, 3);
  EXPECT_EQ(spawner_.started(), 2);
  // The page's last word was dropped: the watchdog still sees the switch of
  // the commands that will be stored.
  EXPECT_TRUE(commands_.set_remote_desktop_switch(true));
}

TEST_F(CommandFloodTest, ThreadsThatCannotStartNeverEndTheShell) {
  spawner_.refuse_threads(true);
  flood({"orvex-display:auto", "orvex-setup:enable-task"}, 300);
  EXPECT_EQ(threads_.in_flight(CommandAction::kDisplay), 0) << "a failed start gives its place back";
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{
                              "thread page command `display` dropped: its thread could not be started",
                              "thread page command `enable_task` dropped: its thread could not be started",
                          }));
  spawner_.refuse_threads(false);
  commands_.open();
  flood({"orvex-display:auto"}, 1);
  spawner_.join_all();
  EXPECT_EQ(commands_.ran(), 1);
}

}  // namespace
}  // namespace orvex
