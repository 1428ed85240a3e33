// orvex-wine-probe: what the end-to-end runs under Wine read back from a
// running orvex.exe, and the stand-in web view's test channel.
//   windows                  one line per shell window: label, visibility,
//                            rectangle, style and extended style
//   monitors                 one line per monitor: name and rectangle
//   navigate <label> <url>   makes that window's page navigate to the URL
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/standin_webview.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"

namespace {

using orvex::win32::narrow;

BOOL CALLBACK print_window(HWND window, LPARAM) {
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  if (std::wstring(class_name) != orvex::win32::kWindowClass) return TRUE;
  RECT rect{};
  GetWindowRect(window, &rect);
  // The label is the stand-in child's title.
  HWND child = FindWindowExW(window, nullptr, orvex::win32::kStandInClass, nullptr);
  wchar_t label[128] = {};
  if (child != nullptr) GetWindowTextW(child, label, 128);
  std::printf("window %s visible=%d rect=%ld,%ld,%ld,%ld style=0x%08lX exstyle=0x%08lX\n",
              narrow(label).c_str(), IsWindowVisible(window) ? 1 : 0, rect.left, rect.top, rect.right,
              rect.bottom, static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)),
              static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  return TRUE;
}

BOOL CALLBACK print_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  std::printf("monitor %s rect=%ld,%ld,%ld,%ld\n", narrow(info.szDevice).c_str(), info.rcMonitor.left,
              info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom);
  return TRUE;
}

int navigate(const std::wstring& label, const std::string& url) {
  HWND webview = nullptr;
  HWND top = nullptr;
  while ((top = FindWindowExW(nullptr, top, orvex::win32::kWindowClass, nullptr)) != nullptr) {
    webview = FindWindowExW(top, nullptr, orvex::win32::kStandInClass, label.c_str());
    if (webview != nullptr) break;
  }
  if (webview == nullptr) {
    std::fprintf(stderr, "no window labelled %s\n", narrow(label).c_str());
    return 1;
  }
  const std::string command = "navigate " + url;
  COPYDATASTRUCT copy{};
  copy.dwData = orvex::win32::kStandInCommand;
  copy.cbData = static_cast<DWORD>(command.size());
  copy.lpData = const_cast<char*>(command.data());
  const LRESULT taken = SendMessageW(webview, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  return taken == TRUE ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"windows") {
    EnumWindows(print_window, 0);
    return 0;
  }
  if (command == L"monitors") {
    EnumDisplayMonitors(nullptr, nullptr, print_monitor, 0);
    return 0;
  }
  if (command == L"navigate" && argc == 4) return navigate(argv[2], narrow(argv[3]));
  std::fprintf(stderr, "usage: orvex-wine-probe windows | monitors | navigate <label> <url>\n");
  return 2;
}
