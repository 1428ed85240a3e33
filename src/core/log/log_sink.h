// Where components write their log lines. The crash log is the real one;
// tests may record lines instead.
#pragma once

#include <string_view>

namespace orvex {

// The tags in use.
namespace tag {
inline constexpr std::string_view kLaunched = "launched";
inline constexpr std::string_view kExited = "exited";
inline constexpr std::string_view kDisplay = "display";
inline constexpr std::string_view kThread = "thread";
inline constexpr std::string_view kFocus = "focus";
inline constexpr std::string_view kAutostart = "autostart";
inline constexpr std::string_view kUpdate = "update";
inline constexpr std::string_view kTwitchLogin = "twitch-login";
// Hand-offs the shell dropped (a page asking for too many).
inline constexpr std::string_view kNavigation = "navigation";
// The kiosk handing over to the dashboard: the first backend page it loads.
inline constexpr std::string_view kDashboard = "dashboard";
// The backend's port held by a program of another user.
inline constexpr std::string_view kBackend = "backend";
// A web view whose runtime process failed, and how it recovers.
inline constexpr std::string_view kWebView = "webview";
// The Linux shell's single-instance folder (a platform matter without a Part).
inline constexpr std::string_view kInstance = "instance";
// The Windows taskbar's name for the shell, when it could not be claimed.
inline constexpr std::string_view kTaskbar = "taskbar";
inline constexpr std::string_view kPanic = "PANIC";
}  // namespace tag

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Appends one line; never fails towards the caller.
  virtual void log_line(std::string_view tag, std::string_view message) noexcept = 0;
};

}  // namespace orvex
