#include "platform/gtk/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cmath>
#include <vector>

#include "platform/gtk/x11_connection.h"
#include "platform/gtk/x11_event_cache.h"

namespace orvex::gtk {

namespace {

using XWindow = ::Window;

XWindow to_x(NativeHandle handle) {
  return static_cast<XWindow>(handle);
}

bool has_wm_state(Display* display, XWindow window, const char* state) {
  const Atom net_state = XInternAtom(display, "_NET_WM_STATE", True);
  const Atom wanted = XInternAtom(display, state, True);
  if (net_state == None || wanted == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, net_state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// Asks the window manager to add or remove a state; also written on the
// window itself so that it holds before the window is mapped and is readable
// when no window manager runs.
void request_wm_state(Display* display, XWindow window, const char* state, bool on) {
  const Atom net_state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom wanted = XInternAtom(display, state, False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = net_state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(wanted);
  event.xclient.data.l[3] = 1;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  std::vector<Atom> states;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (atoms[i] != wanted) states.push_back(atoms[i]);
    }
  }
  if (data != nullptr) XFree(data);
  if (on) states.push_back(wanted);
  XChangeProperty(display, window, net_state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
}

void collect_children(Display* display, XWindow window, std::vector<NativeHandle>& out) {
  XWindow root = 0;
  XWindow parent = 0;
  XWindow* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) {
    out.push_back(static_cast<NativeHandle>(children[i]));
    collect_children(display, children[i], out);
  }
  if (children != nullptr) XFree(children);
}

// The cache of the adapter's connection, with the events that arrived since
// the last call already applied. Call with the connection's lock held.
X11EventCache& fresh_cache(X11Connection& x) {
  static X11EventCache cache(x.display());
  cache.drain();
  return cache;
}

}  // namespace

std::optional<std::uint32_t> X11Desktop::ex_style(NativeHandle window) {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr || window == 0) return std::nullopt;
  std::lock_guard lock(x.mutex());
  std::uint32_t style = 0;
  const bool ok = x.checked([&] {
    if (has_wm_state(x.display(), to_x(window), "_NET_WM_STATE_ABOVE")) style |= kExStyleTopmost;
    if (XWMHints* hints = XGetWMHints(x.display(), to_x(window))) {
      if ((hints->flags & InputHint) != 0 && hints->input == False) style |= kExStyleNoActivate;
      XFree(hints);
    }
  });
  if (!ok) return std::nullopt;
  return style;
}

bool X11Desktop::set_ex_style(NativeHandle window, std::uint32_t style) {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr || window == 0) return false;
  std::lock_guard lock(x.mutex());
  return x.checked([&] {
    Display* display = x.display();
    request_wm_state(display, to_x(window), "_NET_WM_STATE_ABOVE", (style & kExStyleTopmost) != 0);
    XWMHints* hints = XGetWMHints(display, to_x(window));
    XWMHints fresh{};
    XWMHints* target = hints != nullptr ? hints : &fresh;
    target->flags |= InputHint;
    target->input = (style & kExStyleNoActivate) != 0 ? False : True;
    XSetWMHints(display, to_x(window), target);
    if (hints != nullptr) XFree(hints);
  });
}

bool X11Desktop::set_window_pos(NativeHandle window, InsertAfter insert_after, std::int32_t x_pos,
                                std::int32_t y_pos, std::int32_t width, std::int32_t height,
                                std::uint32_t flags) {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr || window == 0) return false;
  std::lock_guard lock(x.mutex());
  return x.checked([&] {
    Display* display = x.display();
    if ((flags & kSwpNoZOrder) == 0 && insert_after == InsertAfter::kNoTopmost) {
      request_wm_state(display, to_x(window), "_NET_WM_STATE_ABOVE", false);
    }
    const bool move = (flags & kSwpNoMove) == 0;
    const bool size = (flags & kSwpNoSize) == 0 && width > 0 && height > 0;
    if (move && size) {
      XMoveResizeWindow(display, to_x(window), x_pos, y_pos, static_cast<unsigned>(width),
                        static_cast<unsigned>(height));
    } else if (move) {
      XMoveWindow(display, to_x(window), x_pos, y_pos);
    } else if (size) {
      XResizeWindow(display, to_x(window), static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
  });
}

std::vector<NativeHandle> X11Desktop::child_windows(NativeHandle window) {
  std::vector<NativeHandle> out;
  auto& x = X11Connection::instance();
  if (x.display() == nullptr || window == 0) return out;
  std::lock_guard lock(x.mutex());
  x.checked([&] { collect_children(x.display(), to_x(window), out); });
  return out;
}

NativeHandle X11Desktop::foreground_window() {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr) return 0;
  std::lock_guard lock(x.mutex());
  if (const auto active = fresh_cache(x).active_window()) return static_cast<NativeHandle>(*active);
  // No window manager: the window holding the keyboard focus.
  XWindow focus = 0;
  int revert = 0;
  XGetInputFocus(x.display(), &focus, &revert);
  return focus != None && focus != PointerRoot ? static_cast<NativeHandle>(focus) : 0;
}

bool X11Desktop::set_foreground_window(NativeHandle window) {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr || window == 0) return false;
  std::lock_guard lock(x.mutex());
  return x.checked([&] {
    Display* display = x.display();
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to_x(window);
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // a pager's request: not subject to focus stealing rules
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XRaiseWindow(display, to_x(window));
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, to_x(window), &attributes) != 0 && attributes.map_state == IsViewable) {
      XSetInputFocus(display, to_x(window), RevertToParent, CurrentTime);
    }
  });
}

namespace {

// The window's state, or nothing when it does not exist (any more).
std::optional<X11EventCache::WindowState> window_state(NativeHandle window) {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr || window == 0) return std::nullopt;
  std::lock_guard lock(x.mutex());
  return fresh_cache(x).window(to_x(window));
}

}  // namespace

bool X11Desktop::is_window(NativeHandle window) {
  return window_state(window).has_value();
}

bool X11Desktop::is_window_visible(NativeHandle window) {
  const auto state = window_state(window);
  return state && state->viewable;
}

std::optional<Rect> X11Desktop::window_rect(NativeHandle window) {
  const auto state = window_state(window);
  if (!state) return std::nullopt;
  return state->rect;
}

std::optional<PhysicalPosition> X11Desktop::cursor_position() {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr) return std::nullopt;
  std::lock_guard lock(x.mutex());
  return fresh_cache(x).pointer();
}

bool X11Desktop::set_cursor_position(PhysicalPosition position) {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr) return false;
  std::lock_guard lock(x.mutex());
  fresh_cache(x).forget_pointer();
  return x.checked([&] {
    XWarpPointer(x.display(), None, DefaultRootWindow(x.display()), 0, 0, 0, 0, position.x, position.y);
  });
}

bool X11Desktop::set_elliptic_region(NativeHandle window, std::optional<PhysicalSize> bounds) {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr || window == 0) return false;
  if (!bounds) return true;  // nothing removes the region
  std::lock_guard lock(x.mutex());
  return x.checked([&] {
    // The ellipse as a polygon fine enough that no step shows at bubble sizes.
    constexpr int kSteps = 96;
    const double rx = bounds->width / 2.0;
    const double ry = bounds->height / 2.0;
    std::vector<XPoint> points;
    for (int i = 0; i < kSteps; ++i) {
      const double angle = 2.0 * M_PI * i / kSteps;
      points.push_back(XPoint{static_cast<short>(std::lround(rx + rx * std::cos(angle))),
                              static_cast<short>(std::lround(ry + ry * std::sin(angle)))});
    }
    Region region = XPolygonRegion(points.data(), kSteps, WindingRule);
    XShapeCombineRegion(x.display(), to_x(window), ShapeBounding, 0, 0, region, ShapeSet);
    XDestroyRegion(region);
  });
}

}  // namespace orvex::gtk
