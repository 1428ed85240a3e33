// The three system reads about screens: monitors (EnumDisplayMonitors,
// GetMonitorInfoW, GetDpiForMonitor) and display outputs (EnumDisplayDevicesW,
// EnumDisplaySettingsW).
#pragma once

#include <windows.h>

#include "core/ports/screens.h"

namespace orvex::win32 {

// One monitor as the core sees it; nothing when its information cannot be read.
std::optional<ScreenInfo> screen_of(HMONITOR monitor);

// The monitor's scale (effective DPI / 96), 1 when it cannot be read.
double monitor_scale(HMONITOR monitor);

// One display output; `mode` is its current mode, or null when that cannot
// be read (the output is kept, 0 x 0: the virtual-display test and the
// render-GPU choice still need it).
DisplayAdapter adapter_of(const DISPLAY_DEVICEW& device, const DEVMODEW* mode);

class Win32Screens final : public Screens {
 public:
  std::optional<ScreenList> list() override;
  std::optional<ScreenInfo> primary() override;
  std::optional<AdapterList> adapters() override;
};

}  // namespace orvex::win32
