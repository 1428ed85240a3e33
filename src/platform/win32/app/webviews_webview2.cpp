#include "platform/win32/app/webviews.h"
#include "platform/win32/webview2/webview2_factory.h"

namespace orvex::win32 {

std::unique_ptr<WebViewFactory> make_webviews(const Env&) {
  return std::make_unique<WebView2Factory>();
}

}  // namespace orvex::win32
