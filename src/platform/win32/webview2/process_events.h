// The runtime's reports of its own processes for one web view
// (ProcessFailed): the browser process gone (every web view with it), the
// page's renderer unresponsive or exited. Exits of helper processes (GPU,
// utility, sandbox helper, plug-ins) need nothing from the app: the runtime
// starts them again.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>

namespace orvex::win32 {

struct ProcessEvents {
  std::function<void()> browser_exited;
  std::function<void()> renderer_unresponsive;
  std::function<void()> renderer_exited;
};

// An HRESULT the runtime returned while registering, else S_OK.
HRESULT register_process_events(ICoreWebView2* webview, ProcessEvents events);

}  // namespace orvex::win32
