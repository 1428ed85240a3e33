/*
 * These tests cover the failure paths of Spawner. spawn returns false when a thread cannot start,
 * and spawn_or_fail throws a FatalError that records the caller's place. spawn_restarting runs its
 * body again each time it throws, logs each restart, and stops after three failures within a
 * minute, measured on the clock it is given. The fixture routes fatal-error reports into
 * panic_log_ and sets a previous-failure handler that does nothing, clearing it in TearDown.
 */
#include "core/threads/spawner.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/log/fatal_error.h"
#include "platform/sim/sim_system.h"
#include "tests/support/recording_log.h"

namespace orvex {
namespace {

// start_thread reports that no thread could be started, so every spawn through this class takes
// the failure path.
class FailingSpawner final : public Spawner {
 public:
  using Spawner::Spawner;

 protected:
  bool start_thread(std::function<void()>) override { return false; }
};

class SpawnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each failure the spawner reports lands in panic_log_; the three-failure test expects one
    // line per thrown exception.
    install_fatal_error_hook(panic_log_);
    set_previous_failure_handler([](const std::string&, const Failure&) {});
  }
  void TearDown() override { set_previous_failure_handler(nullptr); }

  test::RecordingLog panic_log_;
  test::RecordingLog log_;
  sim::SimThreadNames names_;
  sim::SimClock clock_{sim::filetime_from_utc(2026, 1, 1)};
};

TEST_F(SpawnerTest, AThreadThatCannotStartIsReportedToTheCaller) {
  FailingSpawner spawner(names_);
  EXPECT_FALSE(spawner.spawn("orvex-cursor-guard", [] {}));
  try {
    spawner.spawn_or_fail("", [] {});
    FAIL() << "expected a fatal error";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "failed to spawn thread");
    // The recorded place is the calling test file, not the spawner's own source.
    EXPECT_NE(error.place().file.find("spawner_test.cpp"), std::string::npos);
  }
}

TEST_F(SpawnerTest, ABodyThatReturnsIsNotRestarted) {
  Spawner spawner(names_, Spawner::Mode::kJoinOnDestruction);
  std::atomic<int> runs{0};
  ASSERT_TRUE(spawner.spawn_restarting("orvex-focus-guard", [&] { runs++; }, log_, clock_));
  spawner.join_all();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(log_.lines().empty());
}

// Each run advances the clock 20 s before throwing, so failures come at 20, 40 and 60 s. That is
// three within a minute, so only two restarts are logged before the final line.
TEST_F(SpawnerTest, AFailingGuardIsRestartedUntilThreeFailuresWithinAMinute) {
  Spawner spawner(names_, Spawner::Mode::kJoinOnDestruction);
  std::atomic<int> runs{0};
  // Failures 20 s apart: the first two restart, the third within the same
  // minute gives up.
  spawner.spawn_restarting(
      "orvex-cursor-guard",
      [&] {
        runs++;
        clock_.advance(std::chrono::seconds(20));
        throw std::runtime_error("lost the cursor");
      },
      log_, clock_);
  spawner.join_all();
  EXPECT_EQ(runs.load(), 3);
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{
                              "thread `orvex-cursor-guard` failed and was started again",
                              "thread `orvex-cursor-guard` failed and was started again",
                              "thread `orvex-cursor-guard` failed three times within a minute; it is not started again",
                          }));
  EXPECT_EQ(panic_log_.lines().size(), 3u);
}

// With failures 31 s apart, any three span 62 s, so restarting never stops. The sixth run returns
// normally, leaving five failures and five log lines.
TEST_F(SpawnerTest, FailuresFurtherApartThanAMinuteKeepRestarting) {
  Spawner spawner(names_, Spawner::Mode::kJoinOnDestruction);
  std::atomic<int> runs{0};
  spawner.spawn_restarting(
      "orvex-cursor-guard",
      [&] {
        if (++runs == 6) return;
        clock_.advance(std::chrono::seconds(31));
        throw std::runtime_error("flaky");
      },
      log_, clock_);
  spawner.join_all();
  EXPECT_EQ(runs.load(), 6);
  EXPECT_EQ(log_.lines().size(), 5u);
}

}  // namespace
}  // namespace orvex
