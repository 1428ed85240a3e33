#include "platform/win32/webview2/ui_timer.h"

namespace orvex::win32 {
namespace {

constexpr wchar_t kClass[] = L"OrvexUiTimer";

}  // namespace

UiTimer::UiTimer() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClass;
  RegisterClassW(&window_class);
  window_ = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
  if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiTimer::~UiTimer() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void UiTimer::after(std::chrono::milliseconds delay, std::function<void()> work) {
  const UINT_PTR id = next_++;
  pending_[id] = std::move(work);
  if (window_ == nullptr || SetTimer(window_, id, static_cast<UINT>(delay.count()), nullptr) == 0) {
    // No timer to be had: late is better than never.
    auto now = std::move(pending_[id]);
    pending_.erase(id);
    now();
  }
}

LRESULT CALLBACK UiTimer::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_TIMER) return DefWindowProcW(window, message, wparam, lparam);
  KillTimer(window, wparam);
  auto* timer = reinterpret_cast<UiTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (timer == nullptr) return 0;
  const auto found = timer->pending_.find(wparam);
  if (found == timer->pending_.end()) return 0;
  auto work = std::move(found->second);
  timer->pending_.erase(found);
  work();
  return 0;
}

}  // namespace orvex::win32
