#include "core/log/rate_limited_log.h"

#include <algorithm>

namespace orvex {

RateLimitedLog::RateLimitedLog(LogSink& log, Clock& clock, FileTime interval)
    : log_(log), clock_(clock), interval_(interval) {}

void RateLimitedLog::log_line(std::string_view tag, std::string_view message) noexcept {
  std::string line;
  try {
    std::string key = std::string(tag) + '\n' + std::string(message);
    const FileTime now = clock_.now();
    std::size_t held_back = 0;
    {
      std::lock_guard lock(mutex_);
      auto found = seen_.find(key);
      // A clock set back counts as the interval having passed.
      if (found != seen_.end() && now >= found->second.written && now - found->second.written < interval_) {
        ++found->second.held_back;
        return;
      }
      if (found != seen_.end()) {
        held_back = found->second.held_back;
        found->second = Seen{now, 0};
      } else {
        if (seen_.size() >= kMaxRemembered) {
          seen_.erase(std::min_element(seen_.begin(), seen_.end(), [](const auto& a, const auto& b) {
            return a.second.written < b.second.written;
          }));
        }
        seen_.emplace(std::move(key), Seen{now, 0});
      }
    }
    line = std::string(message);
    if (held_back > 0) line += " (" + std::to_string(held_back) + " more like it held back)";
  } catch (...) {
    // Out of memory: the line goes through as it is.
    log_.log_line(tag, message);
    return;
  }
  log_.log_line(tag, line);
}

}  // namespace orvex
