#include "platform/win32/webview2/loopback_grant.h"

#include <utility>

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

using PermissionRequested = ComHandler<ICoreWebView2PermissionRequestedEventHandler,
                                       ORVEX_IID(ICoreWebView2PermissionRequestedEventHandler),
                                       ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>;

// The SDK the shell is built with predates the runtime's local-network and
// loopback-network kinds, so a runtime can only raise them with a value this
// SDK does not name: above the last named kind (kinds are appended), or as the
// unknown kind. Every kind the SDK names (camera, microphone, ...) keeps its
// default. Once the SDK names the loopback kind, compare with that instead.
bool may_be_loopback_kind(COREWEBVIEW2_PERMISSION_KIND kind) {
  return kind == COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION ||
         kind > COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE;
}

}  // namespace

HRESULT grant_loopback_access(ICoreWebView2* webview, std::function<bool(const std::string& url)> may_reach) {
  if (webview == nullptr || !may_reach) return S_OK;
  auto* handler = PermissionRequested::make(
      [may_reach = std::move(may_reach)](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
        if (FAILED(args->get_PermissionKind(&kind)) || !may_be_loopback_kind(kind)) return S_OK;
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Uri(&uri)) || uri == nullptr) return S_OK;
        const std::string url = narrow(uri);
        CoTaskMemFree(uri);
        if (!may_reach(url)) return S_OK;
        // Decided afresh on every run: the backend's port, and so its origin,
        // can differ at the next start.
        ComPtr<ICoreWebView2PermissionRequestedEventArgs3> args3;
        if (SUCCEEDED(args->QueryInterface(ORVEX_IID(ICoreWebView2PermissionRequestedEventArgs3),
                                           reinterpret_cast<void**>(args3.put())))) {
          args3->put_SavesInProfile(FALSE);
        }
        return args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
      });
  EventRegistrationToken token{};
  const HRESULT added = webview->add_PermissionRequested(handler, &token);
  handler->Release();
  return added;
}

}  // namespace orvex::win32
