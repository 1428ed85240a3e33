// Wall-clock time and sleeping. Time is counted like Windows' FILETIME: 100 ns
// units since 1601-01-01 UTC, so that clocks before 1970 can be represented.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/ports/doorbell.h"

namespace orvex {

using FileTime = std::int64_t;

inline constexpr FileTime kFileTimeUnitsPerSecond = 10'000'000;
// FILETIME of 1970-01-01T00:00:00Z.
inline constexpr FileTime kUnixEpochAsFileTime = 116'444'736'000'000'000;

class Clock {
 public:
  virtual ~Clock() = default;
  // The precise system time (GetSystemTimePreciseAsFileTime on Windows).
  virtual FileTime now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
  // Sleeps until the bell's count differs from seen (at once when it already
  // does) or the limit passes, whichever comes first. Test clocks move their
  // time by the limit when no ring came, as they do for a sleep.
  virtual void wait_for_ring(Doorbell& bell, std::uint64_t seen, std::chrono::milliseconds limit) {
    bell.wait_until_rung(seen, limit);
  }
};

}  // namespace orvex
