// The watchdog as a thread: its loop sleeps through the clock and ends with
// the kiosk; and its re-pointing of a renumbered screen racing a user's choice.
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/prefs/display_prefs.h"
#include "core/threads/spawner.h"
#include "core/watchdog/display_watchdog.h"
#include "platform/sim/sim_system.h"
#include "tests/support/kiosk_world.h"
#include "tests/support/watchdog_timeline.h"

namespace orvex::test {
namespace {

// A clock whose sleeps last until the test lets them end, so the test decides
// exactly when each pass runs.
class GatedClock final : public Clock {
 public:
  explicit GatedClock(FileTime start) : now_(start) {}

  FileTime now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleep_for(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mutex_);
    ++sleeps_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return wakes_ > 0; });
    --wakes_;
    now_ += duration.count() * (kFileTimeUnitsPerSecond / 1000);
  }

  // Waits until the sleeper has begun its n-th sleep.
  void wait_for_sleep(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sleeps_ >= n; });
  }
  // Ends the present sleep after moving the clock by `extra` on top of it.
  void wake(FileTime extra = 0) {
    std::lock_guard lock(mutex_);
    now_ += extra;
    ++wakes_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  FileTime now_;
  int sleeps_ = 0;
  int wakes_ = 0;
};

class RefusingSpawner final : public Spawner {
 public:
  using Spawner::Spawner;

 protected:
  bool start_thread(std::function<void()>) override { return false; }
};

TEST(WatchdogThread, TheLoopPassesEveryThreeSecondsAndEndsWithTheKiosk) {
  KioskWorld world({primary_1080(), edge_at(1920)}, screen_prefs(kDisplay2, "2560x720@1"));
  world.start_kiosk();
  GatedClock clock(kTimelineStart);
  sim::SimThreadNames names;
  Spawner spawner(names, Spawner::Mode::kJoinOnDestruction);
  DisplayWatchdog watchdog(world.placement, world.desktop, 0);
  ASSERT_TRUE(watchdog.start(spawner, clock));

  clock.wait_for_sleep(1);
  clock.wake();  // first pass, 3 s after the start: learns the layout
  clock.wait_for_sleep(2);
  EXPECT_EQ(world.ops(), std::vector<std::string>{});

  world.screens.unplug(kDisplay2);
  clock.wake();
  clock.wait_for_sleep(3);
  EXPECT_EQ(world.ops(), (std::vector<std::string>{R"(notice active=\\.\DISPLAY1 missing)", "hide",
                                                   R"(notice active=\\.\DISPLAY1 missing)"}));
  // Starting from the clock's time at thread start: no pass read as a wake-up.
  EXPECT_EQ(world.log.lines(), std::vector<std::string>{});

  world.clear();
  clock.wake(60 * kFileTimeUnitsPerSecond);  // a sleep of 63 s
  clock.wait_for_sleep(4);
  EXPECT_EQ(world.log.lines(),
            std::vector<std::string>{"display woke after 63 s: checking the window is on its screen"});

  world.shell.destroy("main");
  clock.wake();
  spawner.join_all();
  EXPECT_EQ(names.names(), std::vector<std::string>{"orvex-display-watchdog"});
}

TEST(WatchdogThread, AThreadThatCannotStartIsLoggedAndTheShellGoesOn) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  sim::SimClock clock(kTimelineStart);
  sim::SimThreadNames names;
  RefusingSpawner spawner(names, Spawner::Mode::kJoinOnDestruction);
  DisplayWatchdog watchdog(world.placement, world.desktop, kTimelineStart);
  EXPECT_FALSE(watchdog.start(spawner, clock));
  EXPECT_EQ(world.log.lines(),
            std::vector<std::string>{"thread `orvex-display-watchdog` could not be started"});
}

// The watchdog re-points a renumbered Edge while the user chooses the screen
// that now bears the Edge's old name. Whichever runs first, the file must end
// with the user's choice, whole, and every unrelated field as it was; and the
// live choice must say what the file says.
TEST(WatchdogThread, ConcurrentChoiceAndRepointingKeepEveryField) {
  DisplayPrefs before = screen_prefs(kDisplay2, "2560x720@1");
  before.cursor_guard = false;
  before.hide_on_rdp = true;
  before.gpu_pin = false;
  DisplayPrefs chosen = before;
  chosen.monitor = kDisplay2;
  chosen.monitor_fingerprint = "1920x1080@1";
  chosen.fullscreen = true;

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    KioskWorld world({primary_1080(), edge_at(1920)}, before);
    world.start_kiosk();
    DisplayWatchdog watchdog(world.placement, world.desktop, kTimelineStart);
    ASSERT_TRUE(watchdog.pass(at_seconds(3)));
    world.screens.set_screens(ScreenList{primary_1080(kDisplay2), edge_at(1920, 0, kDisplay3)});

    std::thread repointing([&] { watchdog.pass(at_seconds(6)); });
    std::thread choosing([&] { world.placement.choose_screen_with_fullscreen(kDisplay2, true); });
    repointing.join();
    choosing.join();

    EXPECT_EQ(world.store.load(), chosen);
    EXPECT_EQ(world.live.get(), DisplayChoice::from_prefs(chosen));
  }
}

}  // namespace
}  // namespace orvex::test
