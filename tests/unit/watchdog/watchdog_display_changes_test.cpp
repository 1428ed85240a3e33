// The watchdog's thread on virtual time with the platform's display-change
// notices: a notice brings the pass forward by all but the debounce, a burst
// of notices costs one pass per debounce window, and the poll still finds
// what no notice reported.
#include <memory>

#include <gtest/gtest.h>

#include "core/watchdog/display_watchdog.h"
#include "platform/sim/sim_display_changes.h"
#include "platform/sim/virtual_time.h"
#include "tests/support/kiosk_world.h"
#include "tests/support/watchdog_timeline.h"

namespace orvex::test {
namespace {

FileTime ms(int value) {
  return static_cast<FileTime>(value) * (kFileTimeUnitsPerSecond / 1000);
}

// The kiosk fills the Edge in Screen mode; the watchdog's thread runs on
// virtual time and takes the simulated notices unless told not to.
class WatchdogChanges : public ::testing::Test {
 protected:
  void start(bool listen = true) {
    world_.start_kiosk();
    watchdog_ = std::make_unique<DisplayWatchdog>(world_.placement, world_.desktop, kTimelineStart);
    listening_ = watchdog_->listen(changes_);
    if (listen) {
      ASSERT_TRUE(listening_);
    }
    ASSERT_TRUE(watchdog_->start(spawner_, time_));
  }
  void TearDown() override {
    world_.shell.destroy("main");
    time_.advance_by(std::chrono::seconds(10));
    spawner_.join_all();
  }
  void at(int milliseconds) { time_.advance_to(kTimelineStart + ms(milliseconds)); }
  bool visible() const { return world_.kiosk->state().visible; }
  // A third screen that moves by 100 pixels with every call: each pass that
  // reads the layout sees it changed once and tells the page.
  void move_third_screen() {
    world_.screens.unplug(kDisplay3);
    world_.screens.plug(sim::make_screen(kDisplay3, 800, 600, 5000 + 100 * moves_++, 0));
  }

  KioskWorld world_{{primary_1080(), edge_at(1920)}, screen_prefs(kDisplay2, "2560x720@1")};
  sim::VirtualTime time_{kTimelineStart};
  sim::SimThreadNames names_;
  sim::SimSpawner spawner_{names_, time_};
  sim::SimDisplayChanges changes_;
  std::unique_ptr<DisplayWatchdog> watchdog_;
  bool listening_ = false;
  int moves_ = 0;
};

TEST_F(WatchdogChanges, ANoticeRunsThePassOnceTheDebounceHasPassed) {
  start();
  at(1000);
  world_.screens.unplug(kDisplay2);
  changes_.notify();
  at(1000 + DisplayWatchdog::kChangeDebounce.count() - 1);
  EXPECT_TRUE(visible()) << "the pass waits for the rest of the burst";
  at(1000 + DisplayWatchdog::kChangeDebounce.count());
  EXPECT_FALSE(visible());

  world_.clear();
  at(5000);
  world_.screens.plug(edge_at(1920));
  changes_.notify();
  at(5000 + DisplayWatchdog::kChangeDebounce.count());
  EXPECT_TRUE(visible());
  EXPECT_EQ(
      world_.log.lines(),
      std::vector<std::string>{"display the chosen screen is connected again: showing the window on it"});
}

TEST_F(WatchdogChanges, AStormCostsOnePassPerDebounceWindow) {
  start();
  at(3000);  // the first poll learns the layout
  ASSERT_TRUE(world_.notices().empty());
  // Twenty notices within 150 ms, the layout changing before each.
  for (int i = 0; i < 20; ++i) {
    at(4000 + 7 * i);
    move_third_screen();
    changes_.notify();
  }
  at(4000 + DisplayWatchdog::kChangeDebounce.count());
  EXPECT_EQ(world_.notices().size(), 1u);
  // The poll keeps its beat: the next one comes at 6 s all the same.
  at(5999);
  move_third_screen();
  EXPECT_EQ(world_.notices().size(), 1u);
  at(6000);
  EXPECT_EQ(world_.notices().size(), 2u);

  // A notice every 50 ms for a second: one pass per window, not twenty.
  const std::size_t before = world_.notices().size();
  for (int i = 0; i < 20; ++i) {
    at(10000 + 50 * i);
    move_third_screen();
    changes_.notify();
  }
  at(11000 + DisplayWatchdog::kChangeDebounce.count());
  const std::size_t passes = world_.notices().size() - before;
  EXPECT_GE(passes, 4u);
  EXPECT_LE(passes, 6u);
}

TEST_F(WatchdogChanges, ThePollStillFindsAChangeNoNoticeReported) {
  start();
  at(1000);
  world_.screens.unplug(kDisplay2);
  at(2999);
  EXPECT_TRUE(visible());
  at(3000);
  EXPECT_FALSE(visible());
}

TEST_F(WatchdogChanges, ANoticeNeverDelaysAPollThatIsDue) {
  start();
  at(2900);
  world_.screens.unplug(kDisplay2);
  changes_.notify();
  at(3000);
  EXPECT_FALSE(visible());
}

TEST_F(WatchdogChanges, WithoutNoticesFromThePlatformThePollAloneRuns) {
  changes_.set_unavailable(true);
  start(false);
  EXPECT_FALSE(listening_);
  at(1000);
  world_.screens.unplug(kDisplay2);
  changes_.notify();
  at(2999);
  EXPECT_TRUE(visible());
  at(3000);
  EXPECT_FALSE(visible());
}

TEST(WatchdogChangesLifetime, AWatchdogThatIsGoneTakesNoMoreNotices) {
  KioskWorld world({primary_1080(), edge_at(1920)});
  world.start_kiosk();
  sim::SimDisplayChanges changes;
  {
    DisplayWatchdog watchdog(world.placement, world.desktop, kTimelineStart);
    ASSERT_TRUE(watchdog.listen(changes));
    changes.notify();
    EXPECT_EQ(changes.notices(), 1);
  }
  changes.notify();
  EXPECT_EQ(changes.notices(), 1);
}

}  // namespace
}  // namespace orvex::test
