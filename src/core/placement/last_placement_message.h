// The placement message logged last, so that each situation of a saved screen
// is logged once and again only after it has been left. One per process.
#pragma once

#include <mutex>
#include <string>

namespace orvex {

class LastPlacementMessage {
 public:
  // Remembers `message`; true when it differs from the one remembered before.
  bool replace(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (message == last_) return false;
    last_ = message;
    return true;
  }
  std::string get() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  mutable std::mutex mutex_;
  std::string last_;
};

}  // namespace orvex
