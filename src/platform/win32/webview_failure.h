// Why a web view could not come up, in words for the person in front of the
// screen: what went wrong, the HRESULT in hex, and what to do about it. The
// same text goes into the crash log's PANIC line and into the message box.
#pragma once

#include <windows.h>

#include <string>

namespace orvex::win32 {

enum class WebViewStep {
  kRuntime,         // asking the loader for an installed runtime
  kDataFolder,      // creating the user-data folder
  kEnvironment,     // creating the environment (the browser process)
  kController,      // creating a window's controller and its web view
  kBrowserProcess,  // the browser process kept exiting while the shell ran
};

// "0x80070002": eight upper-case hex digits.
std::string hresult_hex(HRESULT result);

std::string describe_webview_failure(WebViewStep step, HRESULT result, const std::string& data_folder);

// Where the runtime comes from, named in every text about a missing runtime.
inline constexpr char kRuntimeDownload[] = "https://developer.microsoft.com/microsoft-edge/webview2/";

}  // namespace orvex::win32
