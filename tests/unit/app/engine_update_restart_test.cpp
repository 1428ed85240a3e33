// When the shell restarts for a newer web engine: only once the kiosk has
// been out of use for the whole quiet time, once per report.
#include <gtest/gtest.h>

#include <vector>

#include "core/app/engine_update_restart.h"

namespace orvex {
namespace {

constexpr FileTime kMinute = 60 * kFileTimeUnitsPerSecond;

struct Look {
  FileTime at;
  bool in_use;
  bool due;
};

struct Case {
  const char* name;
  bool reported;
  std::vector<Look> looks;
};

TEST(EngineUpdateRestart, WaitsForTheKioskToBeOutOfUseForTheQuietTime) {
  const Case cases[] = {
      {"nothing reported: never", false, {{0, false, false}, {20 * kMinute, false, false}}},
      {"quiet from the report on",
       true,
       {{0, false, false}, {9 * kMinute, false, false}, {10 * kMinute, false, true}}},
      {"use starts the quiet time again",
       true,
       {{0, false, false},
        {9 * kMinute, true, false},
        {10 * kMinute, false, false},
        {19 * kMinute, false, false},
        {20 * kMinute, false, true}}},
      {"always in use: never",
       true,
       {{0, true, false}, {30 * kMinute, true, false}, {60 * kMinute, true, false}}},
      {"once per report",
       true,
       {{0, false, false},
        {10 * kMinute, false, true},
        {20 * kMinute, false, false},
        {40 * kMinute, false, false}}},
      {"a clock set back starts again",
       true,
       {{60 * kMinute, false, false},
        {5 * kMinute, false, false},
        {14 * kMinute, false, false},
        {15 * kMinute, false, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineUpdateRestart restart;
    if (c.reported) {
      EXPECT_TRUE(restart.reported());
    }
    for (const auto& look : c.looks)
      EXPECT_EQ(restart.due(look.at, look.in_use), look.due) << look.at / kMinute;
  }
}

TEST(EngineUpdateRestart, ASecondReportWhileWaitingChangesNothing) {
  EngineUpdateRestart restart;
  EXPECT_TRUE(restart.reported());
  EXPECT_FALSE(restart.due(0, false));
  EXPECT_FALSE(restart.reported());
  EXPECT_TRUE(restart.due(10 * kMinute, false));
  EXPECT_FALSE(restart.pending());
  // A report after the restart was due counts anew.
  EXPECT_TRUE(restart.reported());
}

}  // namespace
}  // namespace orvex
