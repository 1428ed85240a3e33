// The WebView2 web view: one environment for the process (created with the
// first window, with that window's browser arguments, which every window of
// a process shares), one controller per window. Built only with the WebView2 SDK (ORVEX_WEBVIEW2).
#pragma once

#include <optional>
#include <string>

#include "platform/win32/webview.h"
#include "platform/win32/webview2/webview2_environment.h"

namespace orvex {
class LogSink;
}

namespace orvex::win32 {

class WebView2Factory final : public WebViewFactory {
 public:
  // Every window's web view keeps its data in `data_folder`; every failure
  // to bring one up goes to `on_failure`.
  WebView2Factory(std::optional<std::string> data_folder, WebView2FailureHandler on_failure,
                  WebView2Runtime runtime = {});
  ~WebView2Factory() override;
  WebView2Factory(const WebView2Factory&) = delete;
  WebView2Factory& operator=(const WebView2Factory&) = delete;

  // On the UI thread. The environment and the controller are created
  // asynchronously; the window's message loop runs while they are made.
  std::unique_ptr<WebView> create(HWND parent, const WebViewSettings& settings, WebViewEvents events,
                                  std::string& error) override;
  BuiltinOrigin builtin_origin() const override;
  // Where a failed runtime process is logged before the web view recovers.
  void set_log(LogSink& log);

 private:
  std::shared_ptr<WebView2Environment> shared_;
  LogSink* log_ = nullptr;
};

}  // namespace orvex::win32
