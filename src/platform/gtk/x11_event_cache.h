// What the adapter's X connection learns from the server's own events, so
// that the guards' passes (eight a second) make no round trip to the server
// while nothing changes:
//
// - the pointer position is read again only after input moved it (XInput 2
//   raw events on the root window) or the shell warped it;
// - a window's existence, mapping and rectangle are read again only after a
//   structure event for it (configure, map, unmap, destroy, reparent);
// - the active window is read again only after the root window's
//   _NET_ACTIVE_WINDOW property changed.
//
// A reading is also taken again once it is older than kMaxAge, in case an
// event it relies on never comes (another program warping the pointer, a
// window manager that does not report the moves of its frames).
//
// Every call is made with the connection's lock held.
#pragma once

#include <chrono>
#include <map>
#include <optional>

#include "core/ports/geometry.h"

typedef struct _XDisplay Display;

namespace orvex::gtk {

class X11EventCache {
 public:
  static constexpr std::chrono::milliseconds kMaxAge{2000};

  struct WindowState {
    bool viewable = false;
    Rect rect;  // in root coordinates
  };

  // Selects the events on the root window; readings without an event
  // source (no XInput 2, for example) are simply always taken afresh.
  explicit X11EventCache(Display* display);

  // Reads the events that have arrived (no round trip) and forgets what
  // they changed. Call before answering from the cache.
  void drain();

  std::optional<PhysicalPosition> pointer();
  // The shell moved the pointer itself: no input event tells of it.
  void forget_pointer() { pointer_.reset(); }

  // Nothing when the window does not exist.
  std::optional<WindowState> window(unsigned long window);

  // _NET_ACTIVE_WINDOW of the root window; nothing when no window manager
  // sets it (then the caller asks for the input focus itself).
  std::optional<unsigned long> active_window();

 private:
  using Clock = std::chrono::steady_clock;
  template <typename T>
  struct Reading {
    T value;
    Clock::time_point at;
  };
  template <typename T>
  static bool fresh(const std::optional<Reading<T>>& reading) {
    return reading && Clock::now() - reading->at < kMaxAge;
  }

  Display* display_;
  int xinput_opcode_ = -1;
  unsigned long active_atom_ = 0;
  std::optional<Reading<std::optional<PhysicalPosition>>> pointer_;
  std::optional<Reading<std::optional<unsigned long>>> active_;
  std::map<unsigned long, Reading<std::optional<WindowState>>> windows_;
};

}  // namespace orvex::gtk
