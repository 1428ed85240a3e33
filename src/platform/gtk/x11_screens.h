// Screens from RandR: one screen per RandR monitor (named after its output,
// e.g. "DUMMY1" or "HDMI-1"), the work area from the window manager's
// _NET_WORKAREA clipped to each monitor, and GDK's integer scale factor.
#pragma once

#include <memory>
#include <optional>

#include "core/ports/geometry.h"
#include "core/ports/screens.h"

namespace orvex::gtk {

class X11Screens final : public Screens {
 public:
  X11Screens();
  ~X11Screens() override;
  X11Screens(const X11Screens&) = delete;
  X11Screens& operator=(const X11Screens&) = delete;

  std::optional<ScreenList> list() override;
  std::optional<ScreenInfo> primary() override;
  std::optional<AdapterList> adapters() override;
  // One reading of the monitors for both answers.
  Layout layout() override;

 private:
  // The display outputs as this object last read them (see adapters()).
  struct OutputsRead;
  std::unique_ptr<OutputsRead> outputs_read_;
};

// The screen that holds most of the window (by area), or nothing.
std::optional<ScreenInfo> screen_holding_window(NativeHandle window);

// The screen of the list that overlaps the rectangle most; nothing when none does.
std::optional<ScreenInfo> screen_holding(const ScreenList& screens, const Rect& rect);

// The integer scale GDK applies on X11 (GDK_SCALE), 1 when unset or invalid.
int gdk_scale_from_environment();

}  // namespace orvex::gtk
