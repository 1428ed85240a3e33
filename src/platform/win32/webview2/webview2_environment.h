// The one WebView2 environment of the process (one browser process, one
// user-data folder), which every window's controller is created from, and
// the failures on the way there. Every failure ends the same way: the
// reason goes to the failure handler once (which logs it, tells the user
// and ends the run); a blank web view is never left behind.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview_failure.h"

namespace orvex::win32 {

// `returned` is true for a failure that the window's creation also returns
// to its caller; false for one that comes later, from the runtime.
using WebView2FailureHandler = std::function<void(const std::string& reason, bool returned)>;

// Where the runtime comes from: the loader's two entry points. Tests put a
// double of the runtime in their place; the product always uses the loader.
struct WebView2Runtime {
  std::function<HRESULT(PCWSTR folder, LPWSTR* version)> browser_version =
      GetAvailableCoreWebView2BrowserVersionString;
  std::function<HRESULT(PCWSTR folder, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* options,
                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed)>
      create_environment = CreateCoreWebView2EnvironmentWithOptions;
};

class WebView2Environment {
 public:
  // The user-data folder: nothing when it could not be told (creation then
  // fails with that reason rather than fall back to the runtime's default).
  WebView2Environment(std::optional<std::string> data_folder, WebView2FailureHandler on_failure,
                      WebView2Runtime runtime = {});

  // The first call asks the loader for an installed runtime, makes the
  // user-data folder and starts creating the environment with these browser
  // arguments; later calls do nothing. The reason when any of that failed,
  // now or before.
  std::optional<std::string> start(const std::wstring& browser_arguments);
  bool started() const { return started_; }

  // Runs the work once the environment exists (at once if it does); never
  // after a failure.
  void when_ready(std::function<void()> work);

  // A failure the runtime reported after start() returned.
  void fail(WebViewStep step, HRESULT result);
  const std::optional<std::string>& failure() const { return failure_; }

  // Set once creation completed.
  ComPtr<ICoreWebView2Environment> environment;

 private:
  std::optional<std::string> fail_now(WebViewStep step, HRESULT result);
  void created(HRESULT result, ICoreWebView2Environment* made);

  std::optional<std::string> data_folder_;
  WebView2FailureHandler on_failure_;
  WebView2Runtime runtime_;
  bool started_ = false;
  std::optional<std::string> failure_;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace orvex::win32
