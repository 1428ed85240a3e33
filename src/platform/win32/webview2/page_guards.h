// What the browser would otherwise put over the kiosk on a page's behalf:
// script dialogs (with the browser's own dialogs off, the runtime asks here
// instead) and downloads. Registered on every window's web view.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>

namespace orvex::win32 {

// alert: dismissed. confirm and prompt: answered "cancel". beforeunload:
// the page is left, so that a command URL the page navigates to always
// reaches the decision ("Leave site?" never blocks it). Every download is
// cancelled before the runtime shows its save dialog or flyout (a way out
// of the kiosk), and `note` hears of it. A runtime too old for the download
// event is named to `note`; an HRESULT the runtime returned while
// registering, else S_OK.
HRESULT register_page_guards(ICoreWebView2* webview, std::function<void(const std::string&)> note);

}  // namespace orvex::win32
