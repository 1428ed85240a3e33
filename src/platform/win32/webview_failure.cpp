#include "platform/win32/webview_failure.h"

#include <cstdio>

namespace orvex::win32 {
namespace {

std::string install_runtime() {
  return "Install the Microsoft Edge WebView2 Runtime (the Evergreen Standalone Installer from " +
         std::string(kRuntimeDownload) + "), then start Orvex again.";
}

// The causes the loader's documentation names for these codes.
std::string cause(HRESULT result, const std::string& data_folder) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
      result == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED)) {
    return "The Microsoft Edge WebView2 Runtime is not installed. " + install_runtime();
  }
  if (result == E_ACCESSDENIED || result == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) {
    return "The web view's data folder " + data_folder +
           " cannot be written. Give your account write access to it.";
  }
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) || result == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) {
    return "A file stands where the web view's data folder " + data_folder + " belongs. Move it away.";
  }
  if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE)) {
    return "The web view's data folder " + data_folder +
           " is in use by another program started with other browser options. Close it (or sign out and in "
           "again).";
  }
  if (result == HRESULT_FROM_WIN32(ERROR_BUSY)) {
    return "The web view's data folder " + data_folder +
           " is still held by a browser process that is shutting down. Wait a moment, then start Orvex "
           "again.";
  }
  if (result == E_UNEXPECTED) {
    // What the runtime answers when it may not write the user-data folder.
    return "The WebView2 Runtime cannot write the web view's data folder " + data_folder +
           ". Give your account write access to it.";
  }
  if (result == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)) {
    return "WebView2Loader.dll is missing beside orvex.exe. Reinstall Orvex.";
  }
  if (result == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) ||
      result == HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION)) {
    return "The web view's data folder " + data_folder + " is locked by another program. Close it.";
  }
  if (result == HRESULT_FROM_WIN32(ERROR_DISK_FULL)) {
    return "The disk is full (old WebView2 Runtime versions may be waiting for removal). Free some space.";
  }
  return "Repair or reinstall the Microsoft Edge WebView2 Runtime (" + std::string(kRuntimeDownload) + ").";
}

}  // namespace

std::string hresult_hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::string describe_webview_failure(WebViewStep step, HRESULT result, const std::string& data_folder) {
  std::string what;
  switch (step) {
    case WebViewStep::kRuntime:
      what = "no WebView2 Runtime was found";
      break;
    case WebViewStep::kDataFolder:
      what = "the web view's data folder could not be created";
      break;
    case WebViewStep::kEnvironment:
      what = "the WebView2 environment could not be created";
      break;
    case WebViewStep::kController:
      what = "the web view could not be created";
      break;
    case WebViewStep::kBrowserProcess:
      what = "the WebView2 browser process kept exiting";
      break;
  }
  std::string text = what + " (HRESULT " + hresult_hex(result) + "). ";
  // Without a runtime nothing else can work: say so whatever the code.
  if (step == WebViewStep::kRuntime && result != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) &&
      result != HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)) {
    return text + "The Microsoft Edge WebView2 Runtime may be missing or damaged. " + install_runtime();
  }
  return text + cause(result, data_folder);
}

}  // namespace orvex::win32
