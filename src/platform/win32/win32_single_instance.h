// One shell per user session: a named mutex "<identifier>-sim" tells whether
// an instance runs; the instance keeps a hidden top-level window of class
// "<identifier>-sic" titled "<identifier>-siw" that receives each later
// launch's working folder and arguments by WM_COPYDATA.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "core/ports/single_instance.h"

namespace orvex::win32 {

// The message's layout: dwData kLaunchRequestKind; the data is UTF-16 text,
// the working folder and then each argument, each ended by a NUL.
inline constexpr ULONG_PTR kLaunchRequestKind = 0x4F52564C;  // "ORVL"

std::wstring encode_launch_request(const LaunchRequest& request);
// Nothing when the data is not a whole number of NUL-ended strings.
std::optional<LaunchRequest> decode_launch_request(std::wstring_view data);

class Win32SingleInstance final : public SingleInstance {
 public:
  // `identifier`: the application identifier the names derive from.
  // `wait_for_receiver`: how long a later launch looks for the instance's
  // window (the instance may still be starting).
  explicit Win32SingleInstance(std::string identifier,
                               std::chrono::milliseconds wait_for_receiver = std::chrono::seconds(10));
  ~Win32SingleInstance() override;
  Win32SingleInstance(const Win32SingleInstance&) = delete;
  Win32SingleInstance& operator=(const Win32SingleInstance&) = delete;

  Claim claim(const LaunchRequest& self, std::function<void(const LaunchRequest&)> on_later_launch) override;

  // Gives up the claim (before a restart starts the next process).
  void release();

 private:
  static LRESULT CALLBACK receiver_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool hand_over(const LaunchRequest& self);

  std::wstring mutex_name_;
  std::wstring class_name_;
  std::wstring window_title_;
  std::chrono::milliseconds wait_for_receiver_;
  HANDLE mutex_ = nullptr;
  HWND receiver_ = nullptr;
  std::function<void(const LaunchRequest&)> on_later_launch_;
  std::deque<LaunchRequest> pending_;
};

}  // namespace orvex::win32
