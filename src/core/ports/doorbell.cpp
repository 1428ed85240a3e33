#include "core/ports/doorbell.h"

namespace orvex {

void Doorbell::ring() {
  RingListener* listener = nullptr;
  {
    std::lock_guard lock(mutex_);
    ++rings_;
    listener = listener_;
  }
  changed_.notify_all();
  // Outside the bell's lock: the listener takes its own and reads the count.
  if (listener != nullptr) listener->rang(*this);
}

std::uint64_t Doorbell::rings() const {
  std::lock_guard lock(mutex_);
  return rings_;
}

bool Doorbell::wait_until_rung(std::uint64_t seen, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return rings_ != seen; });
}

void Doorbell::listen(RingListener* listener) {
  std::lock_guard lock(mutex_);
  listener_ = listener;
}

}  // namespace orvex
