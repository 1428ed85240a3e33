// Simulated display-change notices: the world says when the layout changed
// (a screen plugged, unplugged, renumbered or rescaled, a wake-up, a session
// switch), as the desktop platforms do.
#pragma once

#include <functional>
#include <mutex>

#include "core/ports/display_changes.h"

namespace orvex::sim {

class SimDisplayChanges final : public DisplayChanges {
 public:
  bool watch(std::function<void()> receiver) override;

  // --- controls of the simulated world ---
  // One notice to the receiver, on the calling thread.
  void notify();
  // While set, watch() fails and no notice is given (a platform without them).
  void set_unavailable(bool unavailable);
  int notices() const;

 private:
  mutable std::mutex mutex_;
  std::function<void()> receiver_;
  bool unavailable_ = false;
  int notices_ = 0;
};

}  // namespace orvex::sim
