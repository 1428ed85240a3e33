#include "platform/gtk/x11_event_cache.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace orvex::gtk {

namespace {

// Enough for the kiosk, the auxiliary windows and the last few foreground
// windows the focus guard asked about.
constexpr std::size_t kMaxWindows = 32;

// Any input that can move the pointer: motion, buttons (a click can follow
// a touch) and touches (pointer emulation moves it).
void select_raw_input(Display* display, int minor) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawMotion);
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  if (minor >= 2) {
    XISetMask(bits, XI_RawTouchBegin);
    XISetMask(bits, XI_RawTouchUpdate);
    XISetMask(bits, XI_RawTouchEnd);
  }
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
}

}  // namespace

X11EventCache::X11EventCache(Display* display) : display_(display) {
  if (display_ == nullptr) return;
  active_atom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
  int event = 0;
  int error = 0;
  int opcode = 0;
  if (XQueryExtension(display_, "XInputExtension", &opcode, &event, &error)) {
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display_, &major, &minor) == Success && major >= 2) {
      select_raw_input(display_, minor);
      xinput_opcode_ = opcode;
    }
  }
  XSync(display_, False);
}

void X11EventCache::drain() {
  if (display_ == nullptr) return;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case PropertyNotify:
        if (event.xproperty.atom == active_atom_) active_.reset();
        break;
      case ConfigureNotify:
        windows_.erase(event.xconfigure.window);
        break;
      case MapNotify:
        windows_.erase(event.xmap.window);
        break;
      case UnmapNotify:
        windows_.erase(event.xunmap.window);
        break;
      case ReparentNotify:
        windows_.erase(event.xreparent.window);
        break;
      case DestroyNotify:
        windows_.erase(event.xdestroywindow.window);
        break;
      case GenericEvent:
        if (event.xcookie.extension == xinput_opcode_) pointer_.reset();
        break;
      default:
        break;
    }
  }
}

std::optional<PhysicalPosition> X11EventCache::pointer() {
  if (xinput_opcode_ >= 0 && fresh(pointer_)) return pointer_->value;
  ::Window root = 0;
  ::Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int win_x = 0;
  int win_y = 0;
  unsigned int mask = 0;
  std::optional<PhysicalPosition> position;
  if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &win_x, &win_y,
                    &mask) != False) {
    position = PhysicalPosition{root_x, root_y};
  }
  pointer_ = Reading<std::optional<PhysicalPosition>>{position, Clock::now()};
  return position;
}

std::optional<X11EventCache::WindowState> X11EventCache::window(unsigned long window) {
  const auto known = windows_.find(window);
  if (known != windows_.end() && Clock::now() - known->second.at < kMaxAge) return known->second.value;
  if (known == windows_.end()) {
    if (windows_.size() >= kMaxWindows) windows_.clear();
    // Selected before the reading, so that no change falls between the two.
    // A window that does not exist refuses it with an error the
    // connection's handler swallows.
    XSelectInput(display_, window, StructureNotifyMask);
  }
  std::optional<WindowState> state;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) != 0) {
    int left = 0;
    int top = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &left, &top, &child);
    state = WindowState{attributes.map_state == IsViewable,
                        Rect{left, top, left + attributes.width, top + attributes.height}};
  }
  windows_[window] = Reading<std::optional<WindowState>>{state, Clock::now()};
  return state;
}

std::optional<unsigned long> X11EventCache::active_window() {
  if (fresh(active_)) return active_->value;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> active;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), active_atom_, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1) {
    active = *reinterpret_cast<const unsigned long*>(data);
  }
  if (data != nullptr) XFree(data);
  active_ = Reading<std::optional<unsigned long>>{active, Clock::now()};
  return active;
}

}  // namespace orvex::gtk
