/*
 * These tests cover VirtualTime, a simulated clock that schedules the threads a SimSpawner starts.
 * A managed thread that calls sleep_for stays parked until advance_to or advance_by reaches its
 * wake time, and threads due at the same instant run one at a time, in the order they went to
 * sleep. A thread spawned from a managed thread runs up to its first sleep before its starter goes
 * on. Sleeps on the test thread itself move the clock directly, and jump_to resets the clock
 * without rescheduling sleepers. wait_for_ring pairs this schedule with a Doorbell's ring count.
 */
#include "platform/sim/virtual_time.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/sim/sim_system.h"

namespace orvex::sim {
namespace {

// note() reports times relative to kStart, dividing FileTime units by 10,000 to get milliseconds.
constexpr FileTime kStart = 1'000 * kFileTimeUnitsPerSecond;

// For example, seconds(9.5) is 9.5 × kFileTimeUnitsPerSecond, truncated to whole units.
FileTime seconds(double value) {
  return static_cast<FileTime>(value * kFileTimeUnitsPerSecond);
}

class VirtualTimeTest : public ::testing::Test {
 protected:
  // Both managed threads and the test thread call note, so appends are serialized and time_ is
  // read at the moment of the call.
  void note(const std::string& what) {
    std::lock_guard lock(mutex_);
    events_.push_back(what + "@" + std::to_string((time_.now() - kStart) / 10'000) + "ms");
  }

  VirtualTime time_{kStart};
  SimThreadNames names_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// The 3 s thread wakes at 3, 6 and 9 s. The 250 ms thread notes only every fourth wake (i = 3, 7
// and 11, at 1, 2 and 3 s), and its last wake at 3.25 s is not noted.
TEST_F(VirtualTimeTest, ThreadsTakeTurnsInWakeUpOrder) {
  {
    SimSpawner spawner(names_, time_);
    spawner.spawn("every-3s", [&] {
      for (int i = 0; i < 3; ++i) {
        time_.sleep_for(std::chrono::milliseconds(3000));
        note("watchdog");
      }
    });
    spawner.spawn("every-250ms", [&] {
      for (int i = 0; i < 13; ++i) {
        time_.sleep_for(std::chrono::milliseconds(250));
        if (i % 4 == 3) note("guard");
      }
    });
    // Both threads are asleep as soon as spawn returns: nothing ran yet.
    EXPECT_TRUE(events_.empty());
    // managed_threads counts spawned threads that have not finished: two here and none after
    // join_all.
    EXPECT_EQ(time_.managed_threads(), 2);
    time_.advance_to(kStart + seconds(9.5));
    spawner.join_all();
  }
  // At 3000 ms both wake; the watchdog went to sleep for that slot first.
  EXPECT_EQ(events_, (std::vector<std::string>{"guard@1000ms", "guard@2000ms", "watchdog@3000ms",
                                               "guard@3000ms", "watchdog@6000ms", "watchdog@9000ms"}));
  // advance_to leaves the clock at the target even when no thread is due there.
  EXPECT_EQ(time_.now(), kStart + seconds(9.5));
  EXPECT_EQ(time_.managed_threads(), 0);
}

TEST_F(VirtualTimeTest, AThreadStartedByAThreadRunsUntilItsFirstSleepBeforeItsStarterGoesOn) {
  SimSpawner spawner(names_, time_);
  spawner.spawn("parent", [&] {
    note("parent starts");
    spawner.spawn("child", [&] {
      note("child runs");
      time_.sleep_for(std::chrono::milliseconds(500));
      note("child wakes");
    });
    note("parent goes on");
    time_.sleep_for(std::chrono::milliseconds(1000));
    note("parent wakes");
  });
  time_.advance_to(kStart + seconds(2));
  spawner.join_all();
  EXPECT_EQ(events_, (std::vector<std::string>{"parent starts@0ms", "child runs@0ms", "parent goes on@0ms",
                                               "child wakes@500ms", "parent wakes@1000ms"}));
}

TEST_F(VirtualTimeTest, UnmanagedSleepsMoveTheClockAndJumpsLeaveSleepersAlone) {
  // This sleep is on the test thread, which is not managed, so it simply moves the clock by 1.5 s.
  time_.sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(time_.now(), kStart + seconds(1.5));
  SimSpawner spawner(names_, time_);
  spawner.spawn("sleeper", [&] {
    time_.sleep_for(std::chrono::milliseconds(3000));
    note("woke");
  });
  // Jumping back does not move the sleeper's wake time, 1.5 s + 3 s = 4.5 s, so advancing back to
  // kStart wakes nobody.
  time_.jump_to(kStart - seconds(60));  // the clock set backwards
  time_.advance_to(kStart);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(time_.next_wake(), kStart + seconds(4.5));
  time_.advance_to(kStart + seconds(5));
  spawner.join_all();
  EXPECT_EQ(events_.size(), 1u);
}

// The waiter's first wait ends at the ring at 2 s. The second runs from 2 s to its 10 s limit at
// 12 s. The third ends at the ring at 17 s (2 + 15). A seen count that is already out of date
// returns without waiting.
TEST_F(VirtualTimeTest, AWaitForTheBellEndsAtTheRingOrAtItsLimitAndAStaleCountReturnsAtOnce) {
  Doorbell bell;
  {
    SimSpawner spawner(names_, time_);
    spawner.spawn("waiter", [&] {
      for (int i = 0; i < 3; ++i) {
        const auto seen = bell.rings();
        time_.wait_for_ring(bell, seen, std::chrono::milliseconds(10'000));
        note(bell.rings() == seen ? "limit" : "rung");
      }
      // A ring between the look and the wait is not lost.
      time_.wait_for_ring(bell, bell.rings() - 1, std::chrono::milliseconds(10'000));
      note("stale");
    });
    time_.advance_by(std::chrono::milliseconds(2'000));
    bell.ring();
    // A ring makes the waiter due at the current instant.
    EXPECT_EQ(time_.next_wake(), time_.now());
    time_.advance_by(std::chrono::milliseconds(15'000));
    bell.ring();
    time_.advance_by(std::chrono::milliseconds(1'000));
  }
  EXPECT_EQ(events_,
            (std::vector<std::string>{"rung@2000ms", "limit@12000ms", "rung@17000ms", "stale@17000ms"}));
}

// Here the Doorbell is used without VirtualTime. wait_until_rung blocks for real and returns true
// once the ring count differs from the count passed in, so a ring before the wait begins still
// counts.
TEST(DoorbellTest, ARingFromAnotherThreadEndsARealWait) {
  Doorbell bell;
  const auto seen = bell.rings();
  bool rung = false;
  std::thread waiter([&] { rung = bell.wait_until_rung(seen, std::chrono::minutes(1)); });
  bell.ring();
  waiter.join();
  EXPECT_TRUE(rung);
  // With the current count and no further ring, the 1 ms limit passes and the result is false.
  EXPECT_FALSE(bell.wait_until_rung(bell.rings(), std::chrono::milliseconds(1)));
  EXPECT_TRUE(bell.wait_until_rung(seen, std::chrono::minutes(1)));
}

}  // namespace
}  // namespace orvex::sim
