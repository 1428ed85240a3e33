#include "platform/win32/win32_display_changes.h"

#include <dbt.h>
#include <wtsapi32.h>

#include <utility>

namespace orvex::win32 {
namespace {

constexpr wchar_t kClass[] = L"OrvexDisplayChanges";
// The device interface class of monitors (GUID_DEVINTERFACE_MONITOR).
constexpr GUID kMonitorInterface{
    0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};

bool is_notice(UINT message, WPARAM wparam) {
  switch (message) {
    case WM_DISPLAYCHANGE:
    case WM_WTSSESSION_CHANGE:
    case WM_DPICHANGED:
      return true;
    case WM_DEVICECHANGE:
      return wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE ||
             wparam == DBT_DEVNODES_CHANGED;
    case WM_POWERBROADCAST:
      return wparam == PBT_APMRESUMEAUTOMATIC || wparam == PBT_APMRESUMESUSPEND;
    default:
      return false;
  }
}

}  // namespace

Win32DisplayChanges::Win32DisplayChanges() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClass;
  RegisterClassExW(&window_class);
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kMonitorInterface;
  monitor_arrivals_ = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  sessions_ = WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION) != 0;
}

Win32DisplayChanges::~Win32DisplayChanges() {
  if (window_ == nullptr) return;
  if (sessions_) WTSUnRegisterSessionNotification(window_);
  if (monitor_arrivals_ != nullptr) UnregisterDeviceNotification(monitor_arrivals_);
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

bool Win32DisplayChanges::watch(std::function<void()> receiver) {
  if (window_ == nullptr) return false;
  std::lock_guard lock(mutex_);
  receiver_ = std::move(receiver);
  return true;
}

// Under the lock, so that replacing the receiver waits for a notice in
// progress, as the port promises.
void Win32DisplayChanges::changed() {
  std::lock_guard lock(mutex_);
  if (receiver_) receiver_();
}

LRESULT CALLBACK Win32DisplayChanges::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                       LPARAM lparam) {
  auto* self = reinterpret_cast<Win32DisplayChanges*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && is_notice(message, wparam)) self->changed();
  if (message == WM_POWERBROADCAST) return TRUE;
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvex::win32
