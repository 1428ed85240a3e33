#include "platform/win32/webview2/loopback_grant.h"

#include <utility>

#include "core/backend/backend_access.h"

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {

PermissionRequestKind permission_request_kind(COREWEBVIEW2_PERMISSION_KIND kind) {
  // The SDK the shell is built with (tools/win32/fetch-webview2-sdk.sh) names
  // kinds up to PERSISTENT_STORAGE and no loopback-network kind: a runtime
  // raises local-network (LAN devices) and loopback-network requests with
  // values this SDK does not name, and nothing tells them apart from each
  // other or from a kind a later runtime adds. So none of them counts as the
  // loopback kind, and none is granted. An SDK that names
  // COREWEBVIEW2_PERMISSION_KIND_LOOPBACK_NETWORK maps exactly that value.
  if (kind == COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION ||
      kind > COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE) {
    return PermissionRequestKind::kUnnamed;
  }
  return PermissionRequestKind::kOtherNamed;
}

namespace {

using PermissionRequested = ComHandler<ICoreWebView2PermissionRequestedEventHandler,
                                       ORVEX_IID(ICoreWebView2PermissionRequestedEventHandler),
                                       ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>;

}  // namespace

HRESULT grant_loopback_access(ICoreWebView2* webview, std::function<bool(const std::string& url)> may_reach) {
  if (webview == nullptr || !may_reach) return S_OK;
  auto* handler = PermissionRequested::make(
      [may_reach = std::move(may_reach)](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        COREWEBVIEW2_PERMISSION_KIND sdk_kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
        if (FAILED(args->get_PermissionKind(&sdk_kind))) return S_OK;
        const PermissionRequestKind kind = permission_request_kind(sdk_kind);
        if (kind != PermissionRequestKind::kLoopbackNetwork) return S_OK;
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Uri(&uri)) || uri == nullptr) return S_OK;
        const std::string url = narrow(uri);
        CoTaskMemFree(uri);
        // Decided afresh on every run: the backend's port, and so its origin,
        // can differ at the next start. A runtime without the means to keep
        // the grant out of the profile gets none.
        ComPtr<ICoreWebView2PermissionRequestedEventArgs3> args3;
        const bool kept_out_of_profile =
            SUCCEEDED(args->QueryInterface(ORVEX_IID(ICoreWebView2PermissionRequestedEventArgs3),
                                           reinterpret_cast<void**>(args3.put()))) &&
            SUCCEEDED(args3->put_SavesInProfile(FALSE));
        if (!grants_permission(kind, may_reach(url), kept_out_of_profile)) return S_OK;
        return args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
      });
  EventRegistrationToken token{};
  const HRESULT added = webview->add_PermissionRequested(handler, &token);
  handler->Release();
  return added;
}

}  // namespace orvex::win32
