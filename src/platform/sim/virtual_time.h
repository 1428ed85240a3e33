// Deterministic virtual time for whole-shell runs on the simulated platform.
//
// Threads started through the SimSpawner take turns: only one of them (or the
// driver that advances time) runs at any moment. A thread that sleeps hands
// the turn back; the driver then wakes the sleeper with the earliest wake-up
// time (ties in the order they went to sleep), sets the clock to that time
// and waits until the woken thread sleeps again or ends. A newly started
// thread runs until its first sleep before its starter goes on. So a run of
// the shell with the same world gives the same log and trace every time.
//
// Sleeping on a thread that is not managed (a plain unit test) just moves the
// clock forward. A managed thread waiting for a doorbell hands the turn back
// like a sleeper whose wake-up time is its limit; a ring moves that wake-up
// to the current time, so the waiter runs at the driver's next advance, in
// the order of the rings.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/ports/clock.h"
#include "core/threads/spawner.h"

namespace orvex::sim {

class VirtualTime final : public Clock, private RingListener {
 public:
  explicit VirtualTime(FileTime start);

  FileTime now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
  void wait_for_ring(Doorbell& bell, std::uint64_t seen, std::chrono::milliseconds limit) override;

  // Driver side: waits until no managed thread runs.
  void settle();
  // Driver side: runs every managed thread that wakes up until the time, in
  // order, then sets the clock to the time (never backwards).
  void advance_to(FileTime time);
  void advance_by(std::chrono::milliseconds duration);
  // Moves the clock without waking anyone (a clock set forwards or backwards
  // by the user; sleepers keep their wake-up times).
  void jump_to(FileTime time);
  // Managed threads alive (running or asleep).
  int managed_threads();
  // Earliest pending wake-up, or nothing.
  std::optional<FileTime> next_wake();

  // Used by SimSpawner: a thread is about to start (it counts as running from
  // now on), runs its task under virtual time, or could not be started.
  void thread_starting();
  void run_managed(const std::function<void()>& task);
  void thread_start_failed();
  // The starter's wait until the threads it started sleep or end.
  void wait_for_started_threads();

 private:
  struct Sleeper {
    bool woken = false;
    // Set while it waits for a ring.
    Doorbell* bell = nullptr;
    std::uint64_t seen = 0;
    std::optional<std::pair<FileTime, std::uint64_t>> key;
  };
  // Under the lock: puts a managed sleeper in line until `wake` and hands
  // the turn back until it is woken.
  void sleep_locked(std::unique_lock<std::mutex>& lock, Sleeper& sleeper, FileTime wake);

  void rang(Doorbell& bell) override;

  std::mutex mutex_;
  std::condition_variable changed_;
  FileTime now_;
  int running_ = 0;
  int alive_ = 0;
  std::uint64_t sequence_ = 0;
  std::map<std::pair<FileTime, std::uint64_t>, Sleeper*> sleepers_;
};

// A spawner whose threads run under virtual time.
class SimSpawner final : public Spawner {
 public:
  SimSpawner(ThreadNames& names, VirtualTime& time, Mode mode = Mode::kJoinOnDestruction);

 protected:
  bool start_thread(std::function<void()> task) override;

 private:
  VirtualTime& time_;
};

}  // namespace orvex::sim
