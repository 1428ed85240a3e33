// The web view orvex.exe is built with: WebView2 for the product, the
// stand-in for the checks under Wine that need a scriptable page. Each is
// its own source file, linked into its own executable.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/log/log_sink.h"
#include "core/ports/env.h"
#include "platform/win32/webview.h"
#include "platform/win32/win32_system.h"

namespace orvex::win32 {

// Called on the UI thread when the web views cannot come up, with the
// reason in words for the user. `returned` is true when the window's
// creation also returns it to its caller (the kiosk's: set-up then fails and
// the run ends), false when the runtime reported it later.
using WebViewFailureHandler = std::function<void(const std::string& reason, bool returned)>;

// `log` hears of a web view that recovers from a failed runtime process.
std::unique_ptr<WebViewFactory> make_webviews(const Env& env, const Win32Folders& folders,
                                              WebViewFailureHandler on_failure, LogSink& log);

}  // namespace orvex::win32
