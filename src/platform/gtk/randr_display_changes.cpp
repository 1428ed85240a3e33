#include "platform/gtk/randr_display_changes.h"

#include <utility>

namespace orvex::gtk {

bool RandrDisplayChanges::watch(std::function<void()> receiver) {
  std::lock_guard lock(mutex_);
  if (!randr_) randr_ = std::make_unique<RandrWatch>([this] { changed(); });
  if (!randr_->active()) return false;
  receiver_ = std::move(receiver);
  return true;
}

// Under the lock, so that replacing the receiver waits for a notice in
// progress, as the port promises.
void RandrDisplayChanges::changed() {
  std::lock_guard lock(mutex_);
  if (receiver_) receiver_();
}

}  // namespace orvex::gtk
