// A spawner that joins its threads on request and counts the threads it
// started, or refuses to start any.
#pragma once

#include <atomic>
#include <functional>

#include "core/threads/spawner.h"

namespace orvex::test {

class CountingSpawner final : public Spawner {
 public:
  explicit CountingSpawner(ThreadNames& names) : Spawner(names, Mode::kJoinOnDestruction) {}
  int started() const { return started_.load(); }
  void refuse_threads(bool refuse) { refusing_.store(refuse); }

 protected:
  bool start_thread(std::function<void()> task) override {
    if (refusing_.load()) return false;
    started_.fetch_add(1);
    return Spawner::start_thread(std::move(task));
  }

 private:
  std::atomic<int> started_{0};
  std::atomic<bool> refusing_{false};
};

}  // namespace orvex::test
