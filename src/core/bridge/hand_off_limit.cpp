#include "core/bridge/hand_off_limit.h"

#include <string>

#include "core/log/log_sink.h"

namespace orvex {

bool HandOffLimit::admit() {
  const FileTime now = clock_.now();
  std::lock_guard lock(mutex_);
  while (!recent_.empty() && now - recent_.front() >= kPeriod) recent_.pop_front();
  if (recent_.size() < kBurst) {
    recent_.push_back(now);
    return true;
  }
  ++dropped_;
  if (!logged_ || now - last_log_ >= kLogInterval) {
    log_.log_line(tag::kNavigation, std::to_string(dropped_) +
                                        " hand-off(s) to the system dropped: more than " +
                                        std::to_string(kBurst) + " in 10 s");
    logged_ = true;
    last_log_ = now;
    dropped_ = 0;
  }
  return false;
}

}  // namespace orvex
