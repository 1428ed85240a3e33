#include "platform/gtk/randr_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

#include <utility>

namespace orvex::gtk {
namespace {

GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer self) {
  static_cast<RandrWatch*>(self)->event(static_cast<XEvent*>(raw)->type);
  return GDK_FILTER_CONTINUE;
}

}  // namespace

RandrWatch::RandrWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(xdisplay, &event_base, &error_base)) return;
  // The selection replaces GDK's own for this connection: it asks for
  // everything GDK asks for as well.
  XRRSelectInput(xdisplay, DefaultRootWindow(xdisplay),
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                     RROutputPropertyNotifyMask);
  event_base_ = event_base;
  gdk_window_add_filter(nullptr, filter, this);
}

RandrWatch::~RandrWatch() {
  if (event_base_ >= 0) gdk_window_remove_filter(nullptr, filter, this);
}

void RandrWatch::event(int type) {
  if (type != event_base_ + RRScreenChangeNotify && type != event_base_ + RRNotify) return;
  if (changed_) changed_();
}

}  // namespace orvex::gtk
