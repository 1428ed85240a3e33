// The WebView2 web view: one environment for the process (created with the
// first window, with that window's browser arguments, which every window of
// a process shares), one controller per window. Built only with the WebView2 SDK (ORVEX_WEBVIEW2).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/log/rate_limited_log.h"
#include "platform/win32/webview.h"
#include "platform/win32/webview2/webview2_environment.h"
#include "platform/win32/win32_system.h"

namespace orvex {
class LogSink;
}

namespace orvex::win32 {

class WebView2Factory final : public WebViewFactory {
 public:
  // Every window's web view keeps its data in `data_folder`; every failure
  // to bring one up goes to `on_failure`.
  WebView2Factory(std::optional<std::string> data_folder, WebView2FailureHandler on_failure,
                  WebView2Runtime runtime = loader_runtime(), WebView2Bounds bounds = {});
  ~WebView2Factory() override;
  WebView2Factory(const WebView2Factory&) = delete;
  WebView2Factory& operator=(const WebView2Factory&) = delete;

  // On the UI thread. The environment and the controller are created
  // asynchronously; the window's message loop runs while they are made.
  std::unique_ptr<WebView> create(HWND parent, const WebViewSettings& settings, WebViewEvents events,
                                  std::string& error) override;
  BuiltinOrigin builtin_origin() const override;
  // Where a failed runtime process is logged before the web view recovers;
  // the same line at most once a minute (a renderer that keeps failing).
  void set_log(LogSink& log);
  // Closes every web view and waits, at most kReleaseBound, for the browser
  // process to exit (before a new process of the shell starts on the same
  // user-data folder); true when it exited.
  bool release_browser() override;
  static constexpr std::chrono::seconds kReleaseBound{8};
  // Told when a newer WebView2 Runtime is installed
  // (NewBrowserVersionAvailable; it is used from the next start on).
  void set_engine_update_handler(std::function<void()> handler) override;

 private:
  std::shared_ptr<WebView2Environment> shared_;
  Win32Clock clock_;
  std::unique_ptr<RateLimitedLog> limited_;
  LogSink* log_ = nullptr;
  bool made_first_ = false;
};

}  // namespace orvex::win32
