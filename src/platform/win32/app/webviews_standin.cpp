#include "platform/win32/app/webviews.h"
#include "platform/win32/standin_webview.h"

namespace orvex::win32 {

// The stand-in never fails to come up.
std::unique_ptr<WebViewFactory> make_webviews(const Env& env, const Win32Folders&, WebViewFailureHandler,
                                              LogSink&) {
  return std::make_unique<StandInWebViewFactory>(env.get("ORVEX_STANDIN_RECORD"));
}

}  // namespace orvex::win32
