// The notification-area icon (Shell_NotifyIconW) with a popup menu that
// opens on a left or a right click. The menu is built afresh from the model
// each time it opens, so check marks set in between are always shown.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>

#include "core/ports/tray.h"

namespace orvex::win32 {

class Win32Tray final : public Tray {
 public:
  Win32Tray() = default;
  ~Win32Tray() override;
  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  std::optional<std::string> build(TrayIconOptions options) override;
  void set_checked(const std::string& id, bool checked) override;

  // Takes the icon out of the notification area (a shutdown step: the
  // process ends without destructors, and an icon left behind stays until
  // the user hovers over it). Any thread; once is enough.
  void remove();
  // The window the icon reports to (null before build).
  HWND window() const { return window_; }

  // The popup menu the model gives (the caller destroys it); item ids map to
  // command numbers from 1 in `commands`.
  static HMENU build_menu(const TrayMenu& menu, std::map<UINT, std::string>& commands);

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void open_menu();
  bool add_icon();

  TrayIconOptions options_;
  HWND window_ = nullptr;
  UINT taskbar_created_ = 0;
  std::atomic<bool> added_{false};
};

}  // namespace orvex::win32
