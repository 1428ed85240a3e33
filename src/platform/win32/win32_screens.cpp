#include "platform/win32/win32_screens.h"

#include <shellscalingapi.h>

#include "core/screens/edge.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {

double monitor_scale(HMONITOR monitor) {
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) return 1.0;
  return static_cast<double>(dpi_x) / 96.0;
}

std::optional<ScreenInfo> screen_of(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  ScreenInfo screen;
  screen.name = narrow(info.szDevice);
  screen.x = info.rcMonitor.left;
  screen.y = info.rcMonitor.top;
  screen.width = static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left);
  screen.height = static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top);
  screen.work_x = info.rcWork.left;
  screen.work_y = info.rcWork.top;
  screen.work_width = static_cast<std::uint32_t>(info.rcWork.right - info.rcWork.left);
  screen.work_height = static_cast<std::uint32_t>(info.rcWork.bottom - info.rcWork.top);
  screen.scale = monitor_scale(monitor);
  return screen;
}

namespace {

struct Collected {
  ScreenList screens;
  bool failed = false;
};

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& collected = *reinterpret_cast<Collected*>(data);
  auto screen = screen_of(monitor);
  if (!screen) {
    collected.failed = true;
    return FALSE;
  }
  collected.screens.push_back(std::move(*screen));
  return TRUE;
}

}  // namespace

std::optional<ScreenList> Win32Screens::list() {
  Collected collected;
  if (!EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&collected)) ||
      collected.failed) {
    return std::nullopt;
  }
  return collected.screens;
}

std::optional<ScreenInfo> Win32Screens::primary() {
  return screen_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL));
}

DisplayAdapter adapter_of(const DISPLAY_DEVICEW& device, const DEVMODEW* mode) {
  DisplayAdapter adapter;
  adapter.description = narrow(device.DeviceString);
  adapter.device_name = narrow(device.DeviceName);
  adapter.width = mode != nullptr ? mode->dmPelsWidth : 0;
  adapter.height = mode != nullptr ? mode->dmPelsHeight : 0;
  adapter.primary = (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
  adapter.is_virtual = is_virtual_display(adapter.description);
  return adapter;
}

std::optional<AdapterList> Win32Screens::adapters() {
  AdapterList adapters;
  for (DWORD index = 0;; ++index) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (!EnumDisplayDevicesW(nullptr, index, &device, 0)) break;
    if ((device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0) continue;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    const bool mode_read = EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode) != 0;
    adapters.push_back(adapter_of(device, mode_read ? &mode : nullptr));
  }
  return adapters;
}

}  // namespace orvex::win32
