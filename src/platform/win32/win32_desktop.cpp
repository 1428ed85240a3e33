#include "platform/win32/win32_desktop.h"

#include <windows.h>

namespace orvex::win32 {
namespace {

HWND hwnd(NativeHandle window) {
  return reinterpret_cast<HWND>(window);
}
NativeHandle handle(HWND window) {
  return reinterpret_cast<NativeHandle>(window);
}

// Not in every SDK's headers; the value is fixed by the system.
constexpr DWORD kDwmWindowCornerPreference = 33;

BOOL CALLBACK collect_child(HWND child, LPARAM data) {
  reinterpret_cast<std::vector<NativeHandle>*>(data)->push_back(handle(child));
  return TRUE;
}

}  // namespace

bool Win32Desktop::is_remote_session() {
  return GetSystemMetrics(SM_REMOTESESSION) != 0;
}

std::optional<std::uint32_t> Win32Desktop::ex_style(NativeHandle window) {
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR style = GetWindowLongPtrW(hwnd(window), GWL_EXSTYLE);
  if (style == 0 && GetLastError() != ERROR_SUCCESS) return std::nullopt;
  return static_cast<std::uint32_t>(style);
}

bool Win32Desktop::set_ex_style(NativeHandle window, std::uint32_t style) {
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR previous = SetWindowLongPtrW(hwnd(window), GWL_EXSTYLE, static_cast<LONG_PTR>(style));
  return previous != 0 || GetLastError() == ERROR_SUCCESS;
}

bool Win32Desktop::set_window_pos(NativeHandle window, InsertAfter insert_after, std::int32_t x,
                                  std::int32_t y, std::int32_t width, std::int32_t height,
                                  std::uint32_t flags) {
  HWND after = nullptr;
  if (insert_after == InsertAfter::kNoTopmost) after = HWND_NOTOPMOST;
  return SetWindowPos(hwnd(window), after, x, y, width, height, flags) != 0;
}

std::vector<NativeHandle> Win32Desktop::child_windows(NativeHandle window) {
  std::vector<NativeHandle> children;
  EnumChildWindows(hwnd(window), collect_child, reinterpret_cast<LPARAM>(&children));
  return children;
}

NativeHandle Win32Desktop::foreground_window() {
  return handle(GetForegroundWindow());
}

bool Win32Desktop::set_foreground_window(NativeHandle window) {
  return SetForegroundWindow(hwnd(window)) != 0;
}

bool Win32Desktop::is_window(NativeHandle window) {
  return window != 0 && IsWindow(hwnd(window)) != 0;
}

bool Win32Desktop::is_window_visible(NativeHandle window) {
  return IsWindowVisible(hwnd(window)) != 0;
}

std::optional<Rect> Win32Desktop::window_rect(NativeHandle window) {
  RECT rect{};
  if (!GetWindowRect(hwnd(window), &rect)) return std::nullopt;
  return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

std::optional<PhysicalPosition> Win32Desktop::cursor_position() {
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return PhysicalPosition{point.x, point.y};
}

bool Win32Desktop::set_cursor_position(PhysicalPosition position) {
  return SetCursorPos(position.x, position.y) != 0;
}

bool Win32Desktop::set_corner_preference(NativeHandle window, CornerPreference preference) {
  // dwmapi is looked up at run time: the attribute exists only on newer
  // systems and the library may be missing altogether.
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const auto set_attribute = [] {
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return dwm == nullptr ? nullptr
                          : reinterpret_cast<SetAttribute>(
                                reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  }();
  if (set_attribute == nullptr) return false;
  const int value = static_cast<int>(preference);
  return SUCCEEDED(set_attribute(hwnd(window), kDwmWindowCornerPreference, &value, sizeof value));
}

bool Win32Desktop::set_elliptic_region(NativeHandle window, std::optional<PhysicalSize> bounds) {
  HRGN region = nullptr;
  if (bounds) {
    region = CreateEllipticRgn(0, 0, static_cast<int>(bounds->width), static_cast<int>(bounds->height));
    if (region == nullptr) return false;
  }
  // On success the system owns the region.
  if (SetWindowRgn(hwnd(window), region, TRUE) == 0) {
    if (region != nullptr) DeleteObject(region);
    return false;
  }
  return true;
}

}  // namespace orvex::win32
