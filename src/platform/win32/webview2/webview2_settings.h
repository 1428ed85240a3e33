// What a kiosk page may do with the browser around it: the settings every
// window's web view gets before its first navigation.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>

namespace orvex::win32 {

// No DevTools (in release builds) and no default context menu: without
// these the start fails. Then, each where the installed runtime knows it: no
// browser accelerator keys (reload, find, print, zoom keys, back and
// forward), no Ctrl+wheel zoom and no pinch zoom (the zoom reset key is
// gone with the accelerators, so a zoomed kiosk could not be undone), no
// status bar on link hover, no autofill or password drop-downs, no browser
// script dialogs (alert, confirm and "Leave site?" are answered in
// page_guards), no swipe navigation; reputation checking (SmartScreen) as
// the window asks (the runtime runs it for the whole user-data folder while
// any web view on it requires it). One of these that the runtime refuses
// goes to `note` and the start goes on. Keys the browser does not take stay
// the page's own: the kiosk's F11 handler is a key listener in the page.
HRESULT apply_kiosk_settings(ICoreWebView2* webview, bool reputation_checking,
                             const std::function<void(const std::string&)>& note);

}  // namespace orvex::win32
