// A bell between threads. A thread with nothing to do until some state
// changes waits for the next ring instead of waking to look; whoever changes
// that state rings. Rings are counted: a waiter takes the count before it
// looks at the state and waits only while the count is unchanged, so a ring
// between its look and its wait is never lost. A ring with nobody waiting
// costs nothing; a ring that changed nothing only costs the waiter one look.
// Any number of threads may wait at one bell; each ring wakes them all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvex {

class Doorbell;

// A clock under which threads take turns hears of each ring, so that it can
// hand the turn to a waiter (see Clock::wait_for_ring).
class RingListener {
 public:
  virtual void rang(Doorbell& bell) = 0;

 protected:
  ~RingListener() = default;
};

class Doorbell {
 public:
  void ring();
  std::uint64_t rings() const;

  // The plain wait: until the count differs from seen (true) or the limit
  // passes (false).
  bool wait_until_rung(std::uint64_t seen, std::chrono::milliseconds limit);

  // Set by a clock that manages its threads' turns; one listener per bell.
  void listen(RingListener* listener);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t rings_ = 0;
  RingListener* listener_ = nullptr;
};

}  // namespace orvex
