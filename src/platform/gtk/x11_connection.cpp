#include "platform/gtk/x11_connection.h"

#include <X11/Xlib.h>

#include <atomic>

namespace orvex::gtk {

namespace {

// Errors of calls on the adapter's connection; GTK's connection has its own
// handler and never reaches this one for its own requests.
std::atomic<bool> g_failed{false};
Display* g_display = nullptr;
int (*g_previous)(Display*, XErrorEvent*) = nullptr;

int record_error(Display* display, XErrorEvent* event) {
  if (display == g_display) {
    g_failed = true;
    return 0;
  }
  return g_previous != nullptr ? g_previous(display, event) : 0;
}

}  // namespace

X11Connection& X11Connection::instance() {
  static X11Connection connection;
  return connection;
}

X11Connection::X11Connection() {
  display_ = XOpenDisplay(nullptr);
  g_display = display_;
  g_previous = XSetErrorHandler(record_error);
}

void X11Connection::begin_errors() {
  if (display_ != nullptr) XSync(display_, False);
  g_failed = false;
}

bool X11Connection::end_errors() {
  if (display_ != nullptr) XSync(display_, False);
  return !g_failed.exchange(false);
}

}  // namespace orvex::gtk
