// The web view's user-data folder (the browser's profile, cache and cookies):
// <LocalAppData>\com.lanterbrook.orvex\EBWebView. Per user and shared by
// every window of the shell; not the runtime's default beside the
// executable, which under Program Files is not writable and which an update
// replaces.
#pragma once

#include <optional>
#include <string>

namespace orvex::win32 {

// Nothing when the base folder is unknown or empty.
std::optional<std::string> webview_data_folder(const std::optional<std::string>& local_data_base);

// Creates the folder and its parents; 0 or the Win32 error.
unsigned long create_webview_data_folder(const std::string& folder);

}  // namespace orvex::win32
