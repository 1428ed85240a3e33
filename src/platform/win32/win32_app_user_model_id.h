// The taskbar's name for this process (its Application User Model ID).
// Windows groups windows, pinned shortcuts and Start-menu entries into one
// taskbar button by that name; without one of its own, a process gets a name
// the system makes up, and WebView2 gives the root window of each web view
// one of its own making, so a window could stand apart from the shortcut it
// was started from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::win32 {

// Claims `id` for every window of this process that does not name its own.
// Call before the first window is made: the taskbar takes a window's name
// when it first shows it. Returns nothing when set, otherwise why not (for
// the log); the process runs on either way, grouped as Windows sees fit.
std::optional<std::string> set_process_app_user_model_id(std::string_view id);

}  // namespace orvex::win32
