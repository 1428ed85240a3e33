#include "platform/gtk/x11_screens.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/x11_connection.h"
#include "platform/gtk/x11_desktop.h"

namespace orvex::gtk {

namespace {

// _NET_WORKAREA of the current desktop: one rectangle for the whole screen.
// Xlib keeps each atom it has found (an atom never goes away), so the lookup
// costs a round trip only while no window manager has created the atom, which
// one starting later may do.
std::optional<Rect> net_work_area(Display* display) {
  const Atom workarea = XInternAtom(display, "_NET_WORKAREA", True);
  if (workarea == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), workarea, 0, 4, False,
                                        XA_CARDINAL, &type, &format, &count, &after, &data);
  std::optional<Rect> area;
  if (status == Success && data != nullptr && format == 32 && count >= 4) {
    const auto* values = reinterpret_cast<const long*>(data);
    area = Rect{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
                static_cast<std::int32_t>(values[0] + values[2]),
                static_cast<std::int32_t>(values[1] + values[3])};
  }
  if (data != nullptr) XFree(data);
  return area;
}

// Xlib keeps the name of each atom it has seen (a name never changes), so a
// monitor's name costs a round trip only the first time.
std::string atom_name(Display* display, Atom atom) {
  if (atom == None) return {};
  char* name = XGetAtomName(display, atom);
  if (name == nullptr) return {};
  std::string text(name);
  XFree(name);
  return text;
}

struct Monitors {
  ScreenList screens;
  std::optional<std::size_t> primary;
};

std::optional<Monitors> read_monitors() {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr) return std::nullopt;
  std::lock_guard lock(x.mutex());
  Display* display = x.display();
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (monitors == nullptr && count != 0) return std::nullopt;
  const auto work = net_work_area(display);
  const double scale = gdk_scale_from_environment();
  Monitors result;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    ScreenInfo screen;
    if (auto name = atom_name(display, m.name); !name.empty()) screen.name = std::move(name);
    screen.x = m.x;
    screen.y = m.y;
    screen.width = static_cast<std::uint32_t>(std::max(0, m.width));
    screen.height = static_cast<std::uint32_t>(std::max(0, m.height));
    Rect area{m.x, m.y, m.x + m.width, m.y + m.height};
    if (work) {
      // Without a window manager there is no work area, and a stale one can
      // miss a monitor entirely: then the whole monitor is the work area.
      const Rect clipped{std::max(area.left, work->left), std::max(area.top, work->top),
                         std::min(area.right, work->right), std::min(area.bottom, work->bottom)};
      if (clipped.right > clipped.left && clipped.bottom > clipped.top) area = clipped;
    }
    screen.work_x = area.left;
    screen.work_y = area.top;
    screen.work_width = static_cast<std::uint32_t>(area.right - area.left);
    screen.work_height = static_cast<std::uint32_t>(area.bottom - area.top);
    screen.scale = scale;
    if (m.primary) result.primary = result.screens.size();
    result.screens.push_back(std::move(screen));
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return result;
}

// The screen that holds the point (0, 0), as Windows names its primary.
std::optional<ScreenInfo> screen_at_origin(const ScreenList& screens) {
  for (const auto& screen : screens) {
    if (screen.x <= 0 && screen.y <= 0 && screen.x + static_cast<std::int64_t>(screen.width) > 0 &&
        screen.y + static_cast<std::int64_t>(screen.height) > 0) {
      return screen;
    }
  }
  return std::nullopt;
}

// Each connected output that shows a CRTC's picture, in the server's order,
// with that CRTC's size (primary left unset).
std::vector<std::pair<RROutput, DisplayAdapter>> read_connected_outputs(Display* display,
                                                                        XRRScreenResources* resources) {
  std::vector<std::pair<RROutput, DisplayAdapter>> connected;
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
    if (output == nullptr) continue;
    if (output->connection == RR_Connected && output->crtc != None) {
      XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc);
      if (crtc != nullptr) {
        DisplayAdapter adapter;
        adapter.device_name = std::string(output->name, static_cast<std::size_t>(output->nameLen));
        adapter.description = adapter.device_name;
        adapter.width = crtc->width;
        adapter.height = crtc->height;
        connected.emplace_back(resources->outputs[i], std::move(adapter));
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(output);
  }
  return connected;
}

}  // namespace

int gdk_scale_from_environment() {
  const char* value = std::getenv("GDK_SCALE");
  if (value == nullptr) return 1;
  const int scale = std::atoi(value);
  return scale >= 1 && scale <= 8 ? scale : 1;
}

// The outputs as last read, and what dated that reading. RandR moves the
// screen resources' timestamp whenever the configuration is set (a CRTC
// switched on, off, moved or given another mode) and their config timestamp
// whenever the outputs' information changes (a monitor plugged or unplugged,
// a mode added): while both stand, with the same outputs and CRTCs listed,
// the connected outputs and their sizes are what they were. Reading them
// again costs a round trip per output listed, connected or not (the dummy
// driver lists sixteen), and the watchdog asks every 3 seconds. Guarded by
// the connection's lock.
struct X11Screens::OutputsRead {
  bool valid = false;
  Time timestamp = 0;
  Time config_timestamp = 0;
  std::vector<RROutput> outputs;
  std::vector<RRCrtc> crtcs;
  std::vector<std::pair<RROutput, DisplayAdapter>> connected;
};

X11Screens::X11Screens() : outputs_read_(std::make_unique<OutputsRead>()) {}
X11Screens::~X11Screens() = default;

std::optional<ScreenList> X11Screens::list() {
  auto monitors = read_monitors();
  if (!monitors) return std::nullopt;
  return std::move(monitors->screens);
}

std::optional<ScreenInfo> X11Screens::primary() {
  auto monitors = read_monitors();
  if (!monitors) return std::nullopt;
  return screen_at_origin(monitors->screens);
}

Screens::Layout X11Screens::layout() {
  auto monitors = read_monitors();
  if (!monitors) return Layout{};
  auto primary = screen_at_origin(monitors->screens);
  return Layout{std::move(monitors->screens), std::move(primary)};
}

std::optional<AdapterList> X11Screens::adapters() {
  auto& x = X11Connection::instance();
  if (x.display() == nullptr) return std::nullopt;
  std::lock_guard lock(x.mutex());
  Display* display = x.display();
  const ::Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (resources == nullptr) return std::nullopt;
  OutputsRead& last = *outputs_read_;
  const std::vector<RROutput> outputs(resources->outputs, resources->outputs + resources->noutput);
  const std::vector<RRCrtc> crtcs(resources->crtcs, resources->crtcs + resources->ncrtc);
  if (!last.valid || last.timestamp != resources->timestamp ||
      last.config_timestamp != resources->configTimestamp || last.outputs != outputs || last.crtcs != crtcs) {
    last = OutputsRead{true,
                       resources->timestamp,
                       resources->configTimestamp,
                       outputs,
                       crtcs,
                       read_connected_outputs(display, resources)};
  }
  XRRFreeScreenResources(resources);
  // The primary output is no part of the configuration the timestamps date.
  const RROutput primary = XRRGetOutputPrimary(display, root);
  AdapterList adapters;
  adapters.reserve(last.connected.size());
  for (const auto& [output, adapter] : last.connected) {
    adapters.push_back(adapter);
    adapters.back().primary = output == primary;
  }
  return adapters;
}

std::optional<ScreenInfo> screen_holding(const ScreenList& screens, const Rect& rect) {
  std::optional<ScreenInfo> best;
  std::int64_t best_area = 0;
  for (const auto& screen : screens) {
    const std::int64_t left = std::max<std::int64_t>(rect.left, screen.x);
    const std::int64_t top = std::max<std::int64_t>(rect.top, screen.y);
    const std::int64_t right =
        std::min<std::int64_t>(rect.right, screen.x + static_cast<std::int64_t>(screen.width));
    const std::int64_t bottom =
        std::min<std::int64_t>(rect.bottom, screen.y + static_cast<std::int64_t>(screen.height));
    const std::int64_t area = right > left && bottom > top ? (right - left) * (bottom - top) : 0;
    if (area > best_area) {
      best_area = area;
      best = screen;
    }
  }
  return best;
}

std::optional<ScreenInfo> screen_holding_window(NativeHandle window) {
  X11Desktop desktop;
  const auto rect = desktop.window_rect(window);
  if (!rect) return std::nullopt;
  auto screens = X11Screens().list();
  if (!screens) return std::nullopt;
  return screen_holding(*screens, *rect);
}

}  // namespace orvex::gtk
