// What a kiosk page may do with the browser around it: the settings every
// window's web view gets before its first navigation.
#pragma once

#include <windows.h>

#include <WebView2.h>

namespace orvex::win32 {

// No DevTools (in release builds), no default context menu, no browser
// accelerator keys (reload, find, print, zoom, back and forward), no swipe
// navigation. Keys the browser does not take stay the page's own: the
// kiosk's F11 handler is a key listener in the page. A setting the
// installed runtime predates is left alone; a failed one is the result.
HRESULT apply_kiosk_settings(ICoreWebView2* webview);

}  // namespace orvex::win32
