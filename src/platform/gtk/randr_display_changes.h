// Display-change notices on X11: each RandR change event the X server sends
// (see RandrWatch) is passed on as a notice, on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/ports/display_changes.h"
#include "platform/gtk/randr_watch.h"

namespace orvex::gtk {

class RandrDisplayChanges final : public DisplayChanges {
 public:
  // On the UI thread (the event filter is installed there, once).
  bool watch(std::function<void()> receiver) override;

 private:
  void changed();

  std::mutex mutex_;
  std::function<void()> receiver_;
  std::unique_ptr<RandrWatch> randr_;
};

}  // namespace orvex::gtk
