// Hand-offs to the system's default handler are bounded: a page that asks
// for one after another (a script opening mail or browser windows in a loop)
// must not flood the desktop. Beyond the bound a hand-off is dropped, and the
// drops are logged at most once a minute with their count.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "core/ports/clock.h"

namespace orvex {

class LogSink;

class HandOffLimit {
 public:
  // At most kBurst hand-offs within any kPeriod.
  static constexpr std::size_t kBurst = 5;
  static constexpr FileTime kPeriod = 10 * kFileTimeUnitsPerSecond;
  static constexpr FileTime kLogInterval = 60 * kFileTimeUnitsPerSecond;

  HandOffLimit(Clock& clock, LogSink& log) : clock_(clock), log_(log) {}

  // True when this hand-off may go ahead; counts it.
  bool admit();

 private:
  Clock& clock_;
  LogSink& log_;
  std::mutex mutex_;
  std::deque<FileTime> recent_;
  std::size_t dropped_ = 0;
  bool logged_ = false;
  FileTime last_log_ = 0;
};

}  // namespace orvex
