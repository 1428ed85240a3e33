#include "core/log/timestamp.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_system.h"

namespace orvex {
namespace {

using sim::filetime_from_utc;

constexpr FileTime from_unix(std::int64_t seconds) {
  return kUnixEpochAsFileTime + seconds * kFileTimeUnitsPerSecond;
}

struct TimestampCase {
  FileTime time;
  const char* expected;
};

TEST(Timestamp, FormatsUtcSecondsTruncatedAndZeroPadded) {
  const TimestampCase cases[] = {
      // Fractions are truncated, never rounded up to the next second.
      {filetime_from_utc(2026, 3, 1, 8, 5, 9, 999), "2026-03-01T08:05:09Z"},
      {filetime_from_utc(2026, 3, 1, 8, 5, 9, 999) + 9999, "2026-03-01T08:05:09Z"},
      {filetime_from_utc(1970, 1, 1), "1970-01-01T00:00:00Z"},
      {filetime_from_utc(1999, 12, 31, 23, 59, 59), "1999-12-31T23:59:59Z"},
      {filetime_from_utc(2000, 1, 1), "2000-01-01T00:00:00Z"},
      // Leap years: 2000 and 2024 have a 29 February, 2100 does not.
      {filetime_from_utc(2000, 2, 29, 12), "2000-02-29T12:00:00Z"},
      {filetime_from_utc(2024, 2, 29, 1, 2, 3), "2024-02-29T01:02:03Z"},
      {filetime_from_utc(2024, 3, 1), "2024-03-01T00:00:00Z"},
      {filetime_from_utc(2100, 2, 28) + 86400 * kFileTimeUnitsPerSecond, "2100-03-01T00:00:00Z"},
      {filetime_from_utc(2024, 12, 31, 23, 59, 59), "2024-12-31T23:59:59Z"},
      {filetime_from_utc(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z"},
      // Known Unix times, so the table does not rest on the helper's calendar alone.
      {from_unix(1772352309) + 9'999'999, "2026-03-01T08:05:09Z"},
      {from_unix(951782400), "2000-02-29T00:00:00Z"},
      {from_unix(1709251199), "2024-02-29T23:59:59Z"},
      {from_unix(4107542400), "2100-03-01T00:00:00Z"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(format_utc_timestamp(entry.time), entry.expected);
  }
}

TEST(Timestamp, ClockBefore1970IsClampedToTheEpoch) {
  EXPECT_EQ(format_utc_timestamp(filetime_from_utc(1969, 12, 31, 23, 59, 59)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc_timestamp(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc_timestamp(kUnixEpochAsFileTime - 1), "1970-01-01T00:00:00Z");
  EXPECT_EQ(unix_seconds(kUnixEpochAsFileTime - 1), 0);
  EXPECT_EQ(unix_seconds(kUnixEpochAsFileTime + kFileTimeUnitsPerSecond - 1), 0);
  EXPECT_EQ(unix_seconds(kUnixEpochAsFileTime + kFileTimeUnitsPerSecond), 1);
}

}  // namespace
}  // namespace orvex
