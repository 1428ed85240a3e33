// The WebView2 events the web view contract (core/ports/window_shell.h) is
// built from, registered apart from the creation of the environment and the
// controller: the decision for the top document, frames kept away from
// command URLs and hand-offs, new windows always handled, page loads reported
// once per committed navigation, external protocols never launched by the
// runtime itself.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/webview.h"

namespace orvex::win32 {

struct ContractHooks {
  WebViewEvents events;
  // The first document committed: scripts held back may run now.
  std::function<void()> first_commit;
};

// Registers the handlers on the web view; they stay until the controller
// closes. An HRESULT the runtime returned while registering, else S_OK.
HRESULT register_contract_events(ICoreWebView2* webview, std::shared_ptr<ContractHooks> hooks);

// What a frame other than the top document may load inside itself: web
// pages and the inert schemes. Anything else (command URLs, mailto:, ...)
// is refused there without asking the decision.
bool frame_may_navigate(std::string_view url);

// What the top document's input watcher posts on a trusted input event.
inline constexpr char kTopGestureMessage[] = "orvex-top-gesture";

// The script registered for every document, as the runtime must be given it:
// in the top document only, the input watcher and then the init script (may
// be empty), as plain script text (no eval, which a page's CSP may forbid).
std::wstring top_document_script(const std::string& script);

}  // namespace orvex::win32
