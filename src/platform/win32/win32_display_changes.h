// Display-change notices on Windows. Broadcasts reach only top-level
// windows, so a hidden one of its own (never shown) receives them on the UI
// thread: WM_DISPLAYCHANGE, the monitor interface arriving or leaving
// (WM_DEVICECHANGE), resume from sleep (WM_POWERBROADCAST), console and
// remote session changes (WM_WTSSESSION_CHANGE) and WM_DPICHANGED. The
// kiosk's own WM_DPICHANGED comes through the window shell (display_changed).
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>

#include "core/ports/display_changes.h"

namespace orvex::win32 {

class Win32DisplayChanges final : public DisplayChanges {
 public:
  // On the UI thread.
  Win32DisplayChanges();
  ~Win32DisplayChanges() override;
  Win32DisplayChanges(const Win32DisplayChanges&) = delete;
  Win32DisplayChanges& operator=(const Win32DisplayChanges&) = delete;

  bool watch(std::function<void()> receiver) override;

  // One notice (UI thread): the hidden window's messages and the windows'
  // own scale changes.
  void changed();

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  HDEVNOTIFY monitor_arrivals_ = nullptr;
  bool sessions_ = false;
  std::mutex mutex_;
  std::function<void()> receiver_;
};

}  // namespace orvex::win32
