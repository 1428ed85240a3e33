// The web view orvex.exe is built with: WebView2 for the product, the
// stand-in for the checks under Wine that need a scriptable page. Each is
// its own source file, linked into its own executable.
#pragma once

#include <memory>

#include "core/ports/env.h"
#include "platform/win32/webview.h"

namespace orvex::win32 {

std::unique_ptr<WebViewFactory> make_webviews(const Env& env);

}  // namespace orvex::win32
