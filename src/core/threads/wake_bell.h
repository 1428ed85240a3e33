// A wake-up call for one sleeping thread: ring() ends a sleep on the bell
// early (see Clock::sleep_or_ring). A ring with nobody asleep is kept for the
// next sleep, and rings before the sleeper takes them count as one.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace orvex {

class WakeBell {
 public:
  // Any thread; never blocks for longer than a clock's bookkeeping.
  void ring();
  // Whether the bell was rung since the last take; clears it.
  bool take();
  bool rung() const;

  // --- for clocks ---
  // Waits until rung or until `deadline` on the steady clock.
  void wait_until(std::chrono::steady_clock::time_point deadline);
  // Called (under the bell's lock, so it must not ring) on each ring while
  // set; setting another, or none, waits for a call in progress to end.
  void set_listener(std::function<void()> listener);

 private:
  mutable std::mutex mutex_;
  std::condition_variable rung_changed_;
  bool rung_ = false;
  std::function<void()> listener_;
};

}  // namespace orvex
