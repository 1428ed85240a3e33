// The same line at most once per interval, with the count of the lines held
// back; different lines are independent, and the memory of lines seen stays
// bounded however many different lines arrive.
#include "core/log/rate_limited_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_system.h"
#include "tests/support/recording_log.h"

namespace orvex {
namespace {

using Lines = std::vector<std::string>;
constexpr FileTime kMinute = 60 * kFileTimeUnitsPerSecond;

class RateLimitedLogTest : public ::testing::Test {
 protected:
  test::RecordingLog lines_;
  sim::SimClock clock_{sim::filetime_from_utc(2026, 12, 1)};
  RateLimitedLog log_{lines_, clock_, kMinute};
};

TEST_F(RateLimitedLogTest, ARepeatedLineIsHeldBackForTheIntervalAndCountedAfterIt) {
  for (int i = 0; i < 10; ++i) log_.log_line("autostart", "could not quote (error 5)");
  log_.log_line("autostart", "could not quote (error 13)");
  log_.log_line("update", "could not quote (error 5)");
  clock_.advance(std::chrono::milliseconds(59'999));
  log_.log_line("autostart", "could not quote (error 5)");
  clock_.advance(std::chrono::milliseconds(1));
  log_.log_line("autostart", "could not quote (error 5)");
  log_.log_line("autostart", "could not quote (error 5)");
  EXPECT_EQ(lines_.lines(), (Lines{
                                "autostart could not quote (error 5)",
                                "autostart could not quote (error 13)",
                                "update could not quote (error 5)",
                                "autostart could not quote (error 5) (10 more like it held back)",
                            }));
}

// The count is said once, with the next line let through, whatever its size:
// one repeat is still a repeat, and an interval with none starts plain again.
TEST_F(RateLimitedLogTest, OneHeldBackRepeatIsCountedAndAQuietIntervalStartsPlain) {
  log_.log_line("thread", "dropped");
  log_.log_line("thread", "dropped");
  clock_.advance(std::chrono::minutes(1));
  log_.log_line("thread", "dropped");
  clock_.advance(std::chrono::minutes(1));
  log_.log_line("thread", "dropped");
  EXPECT_EQ(lines_.lines(), (Lines{
                                "thread dropped",
                                "thread dropped (1 more like it held back)",
                                "thread dropped",
                            }));
}

TEST_F(RateLimitedLogTest, AClockSetBackLetsTheLineThrough) {
  log_.log_line("thread", "dropped");
  clock_.advance(std::chrono::seconds(-3600));
  log_.log_line("thread", "dropped");
  EXPECT_EQ(lines_.lines(), (Lines{"thread dropped", "thread dropped"}));
}

TEST_F(RateLimitedLogTest, OnlyTheMostRecentLinesAreRemembered) {
  const std::size_t many = RateLimitedLog::kMaxRemembered + 1;
  for (std::size_t i = 0; i < many; ++i) {
    log_.log_line("thread", "line " + std::to_string(i));
    clock_.advance(std::chrono::milliseconds(1));
  }
  // The oldest was forgotten to make room: it goes through again; the
  // newest is still held back.
  log_.log_line("thread", "line 0");
  log_.log_line("thread", "line " + std::to_string(many - 1));
  EXPECT_EQ(lines_.lines().size(), many + 1);
  EXPECT_EQ(lines_.lines().back(), "thread line 0");
}

}  // namespace
}  // namespace orvex
