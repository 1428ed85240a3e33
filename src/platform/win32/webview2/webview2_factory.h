// The WebView2 web view: one environment for the process (created with the
// first window, with that window's browser arguments, which every window of
// a process shares), one controller per window. Built only with the WebView2 SDK (ORVEX_WEBVIEW2).
#pragma once

#include "platform/win32/webview.h"

namespace orvex {
class LogSink;
}

namespace orvex::win32 {

class WebView2Factory final : public WebViewFactory {
 public:
  WebView2Factory();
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

  // The environment every view of the process shares.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvex::win32
