// The X server's RandR change events (an output on or off, a mode, a
// position, the screen's size) as they arrive on GDK's connection, before GDK
// itself reads them. GDK's own "monitors-changed" is not enough: it follows
// GDK's view of the monitors, which can miss a change the server has made.
#pragma once

#include <functional>

namespace orvex::gtk {

class RandrWatch {
 public:
  // UI thread. `changed` runs on the UI thread for each event.
  explicit RandrWatch(std::function<void()> changed);
  ~RandrWatch();
  RandrWatch(const RandrWatch&) = delete;
  RandrWatch& operator=(const RandrWatch&) = delete;

  // False when there is no X display with RandR: no events come.
  bool active() const { return event_base_ >= 0; }

  // The event filter's body (UI thread).
  void event(int type);

 private:
  std::function<void()> changed_;
  int event_base_ = -1;
};

}  // namespace orvex::gtk
