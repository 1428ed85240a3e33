// A log sink in front of another that lets the same line (tag and message)
// through at most once per interval, so that a failure repeating in a loop
// cannot rotate the log's history away. Lines held back are counted and the
// next line let through says how many there were.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "core/log/log_sink.h"
#include "core/ports/clock.h"

namespace orvex {

class RateLimitedLog final : public LogSink {
 public:
  RateLimitedLog(LogSink& log, Clock& clock, FileTime interval);

  void log_line(std::string_view tag, std::string_view message) noexcept override;

  // Distinct lines remembered at most; beyond that the oldest are forgotten.
  static constexpr std::size_t kMaxRemembered = 64;

 private:
  struct Seen {
    FileTime written = 0;
    std::size_t held_back = 0;
  };

  LogSink& log_;
  Clock& clock_;
  FileTime interval_;
  std::mutex mutex_;
  std::map<std::string, Seen> seen_;
};

}  // namespace orvex
