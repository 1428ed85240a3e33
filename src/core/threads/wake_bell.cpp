/*
 * A flag guarded by one mutex, with a condition variable that wakes waiters when ring sets it.
 * wait_until leaves the flag set; only take clears it.
 */
#include "core/threads/wake_bell.h"

#include <utility>

namespace orvex {

void WakeBell::ring() {
  std::lock_guard lock(mutex_);
  rung_ = true;
  rung_changed_.notify_all();
  // The listener runs under the non-recursive mutex, which is why it must not ring.
  if (listener_) listener_();
}

bool WakeBell::take() {
  std::lock_guard lock(mutex_);
  const bool was = rung_;
  rung_ = false;
  return was;
}

bool WakeBell::rung() const {
  std::lock_guard lock(mutex_);
  return rung_;
}

void WakeBell::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // The predicate ignores spurious wakeups and returns at once if the bell was already rung.
  rung_changed_.wait_until(lock, deadline, [this] { return rung_; });
}

void WakeBell::set_listener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace orvex
