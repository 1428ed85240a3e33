#include "platform/win32/win32_single_instance.h"

#include <thread>

#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

constexpr UINT kDeliverPending = WM_APP + 2;

}  // namespace

std::wstring encode_launch_request(const LaunchRequest& request) {
  std::wstring data = widen(request.working_folder);
  data.push_back(L'\0');
  for (const auto& argument : request.arguments) {
    data += widen(argument);
    data.push_back(L'\0');
  }
  return data;
}

std::optional<LaunchRequest> decode_launch_request(std::wstring_view data) {
  if (data.empty() || data.back() != L'\0') return std::nullopt;
  LaunchRequest request;
  bool folder = true;
  while (!data.empty()) {
    const auto end = data.find(L'\0');
    const std::string text = narrow(data.substr(0, end));
    if (folder) {
      request.working_folder = text;
      folder = false;
    } else {
      request.arguments.push_back(text);
    }
    data.remove_prefix(end + 1);
  }
  return request;
}

Win32SingleInstance::Win32SingleInstance(std::string identifier, std::chrono::milliseconds wait_for_receiver)
    : mutex_name_(widen(identifier + "-sim")),
      class_name_(widen(identifier + "-sic")),
      window_title_(widen(identifier + "-siw")),
      wait_for_receiver_(wait_for_receiver) {}

Win32SingleInstance::~Win32SingleInstance() {
  release();
}

void Win32SingleInstance::release() {
  if (receiver_ != nullptr) {
    SetWindowLongPtrW(receiver_, GWLP_USERDATA, 0);
    DestroyWindow(receiver_);
    receiver_ = nullptr;
  }
  if (mutex_ != nullptr) {
    CloseHandle(mutex_);
    mutex_ = nullptr;
  }
}

SingleInstance::Claim Win32SingleInstance::claim(const LaunchRequest& self,
                                                 std::function<void(const LaunchRequest&)> on_later_launch) {
  mutex_ = CreateMutexW(nullptr, FALSE, mutex_name_.c_str());
  const bool existed = mutex_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  if (existed) {
    CloseHandle(mutex_);
    mutex_ = nullptr;
    // Delivered or not, this launch ends: the instance exists.
    hand_over(self);
    return Claim::kHandedOver;
  }
  on_later_launch_ = std::move(on_later_launch);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = receiver_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name_.c_str();
  RegisterClassExW(&window_class);
  // Top-level and never shown: message-only windows cannot be found by
  // FindWindowW on Windows.
  receiver_ = CreateWindowExW(WS_EX_TOOLWINDOW, class_name_.c_str(), window_title_.c_str(), WS_POPUP, 0, 0, 0,
                              0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (receiver_ != nullptr) SetWindowLongPtrW(receiver_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return Claim::kFirst;
}

bool Win32SingleInstance::hand_over(const LaunchRequest& self) {
  const std::wstring data = encode_launch_request(self);
  const auto deadline = std::chrono::steady_clock::now() + wait_for_receiver_;
  for (;;) {
    HWND receiver = FindWindowW(class_name_.c_str(), window_title_.c_str());
    if (receiver != nullptr) {
      COPYDATASTRUCT copy{};
      copy.dwData = kLaunchRequestKind;
      copy.cbData = static_cast<DWORD>(data.size() * sizeof(wchar_t));
      copy.lpData = const_cast<wchar_t*>(data.data());
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG,
                              5000, &result) != 0 &&
          result == TRUE) {
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

LRESULT CALLBACK Win32SingleInstance::receiver_procedure(HWND window, UINT message, WPARAM wparam,
                                                         LPARAM lparam) {
  auto* self = reinterpret_cast<Win32SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (copy == nullptr || copy->dwData != kLaunchRequestKind || copy->cbData % sizeof(wchar_t) != 0)
      return FALSE;
    auto request = decode_launch_request(
        std::wstring_view(static_cast<const wchar_t*>(copy->lpData), copy->cbData / sizeof(wchar_t)));
    if (!request) return FALSE;
    // The sender waits for this answer: the shell hears of the launch later,
    // from the loop, so that the later launch ends at once.
    self->pending_.push_back(std::move(*request));
    PostMessageW(window, kDeliverPending, 0, 0);
    return TRUE;
  }
  if (self != nullptr && message == kDeliverPending) {
    while (!self->pending_.empty()) {
      LaunchRequest request = std::move(self->pending_.front());
      self->pending_.pop_front();
      if (self->on_later_launch_) self->on_later_launch_(request);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvex::win32
