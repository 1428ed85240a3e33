// The web view's user-data folder: <LocalAppData>\com.lanterbrook.orvex,
// in which the runtime keeps the browser's profile, cache and cookies in a
// subfolder of its own, EBWebView. Per user and shared by every window of
// the shell; not the runtime's default beside the executable, which under
// Program Files is not writable and which an update replaces.
#pragma once

#include <optional>
#include <string>

namespace orvex::win32 {

// Nothing when the base folder is unknown or empty.
std::optional<std::string> webview_data_folder(const std::optional<std::string>& local_data_base);

// Creates the folder and its parents; 0 or the Win32 error.
unsigned long create_webview_data_folder(const std::string& folder);

// Earlier versions named <folder>\EBWebView as the user-data folder, so
// the runtime's data lies in <folder>\EBWebView\EBWebView. That data is
// moved up to where the runtime now looks for it. The folder to hand the
// runtime: `folder`, or the old one when the move could not be made (a
// browser process of the old run still holds it), so that nothing is lost.
std::string adopt_earlier_webview_data(const std::string& folder);

}  // namespace orvex::win32
