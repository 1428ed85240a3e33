// The web view's side of local network access: when a page asks to reach
// services on this machine, the runtime raises PermissionRequested, and the
// shell's rule (WindowOptions::may_reach_loopback) decides by the page's URL.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>

#include "core/backend/backend_access.h"

namespace orvex::win32 {

// What the request is, as far as this SDK can tell.
PermissionRequestKind permission_request_kind(COREWEBVIEW2_PERMISSION_KIND kind);

// Registers the handler on the web view: a request is allowed only when
// grants_permission says so (the loopback kind, a page the rule lets through,
// kept out of the profile). Without a rule nothing is registered and the
// runtime's default stands.
HRESULT grant_loopback_access(ICoreWebView2* webview, std::function<bool(const std::string& url)> may_reach);

}  // namespace orvex::win32
