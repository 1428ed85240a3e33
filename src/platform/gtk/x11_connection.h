// The adapter's own connection to the X server for the calls made off the UI
// thread (screens, cursor, window rectangles). GTK keeps its own connection;
// this one is shared by the adapter's callers under one lock.
#pragma once

#include <mutex>

typedef struct _XDisplay Display;

namespace orvex::gtk {

class X11Connection {
 public:
  // The process's connection (opened on first use); its display is null when
  // no X server can be reached.
  static X11Connection& instance();

  Display* display() const { return display_; }
  std::mutex& mutex() { return mutex_; }

  // Runs the calls with X errors caught: false when any of them failed.
  template <typename F>
  bool checked(F&& calls) {
    begin_errors();
    calls();
    return end_errors();
  }

 private:
  X11Connection();
  void begin_errors();
  bool end_errors();

  Display* display_ = nullptr;
  std::mutex mutex_;
};

}  // namespace orvex::gtk
