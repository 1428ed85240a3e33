#include "platform/sim/sim_display_changes.h"

#include <utility>

namespace orvex::sim {

bool SimDisplayChanges::watch(std::function<void()> receiver) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return false;
  receiver_ = std::move(receiver);
  return true;
}

// The receiver is called under the lock, so that replacing it waits for a
// notice in progress, as the port promises.
void SimDisplayChanges::notify() {
  std::lock_guard lock(mutex_);
  if (unavailable_ || !receiver_) return;
  ++notices_;
  receiver_();
}

void SimDisplayChanges::set_unavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
  if (unavailable) receiver_ = nullptr;
}

int SimDisplayChanges::notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

}  // namespace orvex::sim
