#include "platform/win32/app/webviews.h"
#include "platform/win32/webview2/webview2_factory.h"
#include "platform/win32/webview_data_folder.h"

namespace orvex::win32 {

std::unique_ptr<WebViewFactory> make_webviews(const Env&, const Win32Folders& folders,
                                              WebViewFailureHandler on_failure, LogSink& log) {
  auto factory = std::make_unique<WebView2Factory>(webview_data_folder(folders.local_data_base()),
                                                   std::move(on_failure));
  factory->set_log(log);
  return factory;
}

}  // namespace orvex::win32
