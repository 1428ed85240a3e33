// Work for the UI thread after a delay, run by its message loop (a timer
// on a message-only window of its own): retries and backed-off reloads wait
// without blocking the loop. Pending work ends with the object.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>

namespace orvex::win32 {

class UiTimer {
 public:
  UiTimer();
  ~UiTimer();
  UiTimer(const UiTimer&) = delete;
  UiTimer& operator=(const UiTimer&) = delete;

  // On the UI thread.
  void after(std::chrono::milliseconds delay, std::function<void()> work);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
  UINT_PTR next_ = 1;
  std::map<UINT_PTR, std::function<void()>> pending_;
};

}  // namespace orvex::win32
