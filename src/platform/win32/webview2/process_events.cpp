#include "platform/win32/webview2/process_events.h"

#include <memory>

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_iids.h"

namespace orvex::win32 {
namespace {

using ProcessFailed =
    ComHandler<ICoreWebView2ProcessFailedEventHandler, ORVEX_IID(ICoreWebView2ProcessFailedEventHandler),
               ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

}  // namespace

HRESULT register_process_events(ICoreWebView2* webview, ProcessEvents events) {
  auto shared = std::make_shared<ProcessEvents>(std::move(events));
  auto* failed = ProcessFailed::make([shared](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
    switch (kind) {
      case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        if (shared->browser_exited) shared->browser_exited();
        break;
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        if (shared->renderer_unresponsive) shared->renderer_unresponsive();
        break;
      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        if (shared->renderer_exited) shared->renderer_exited();
        break;
      default:
        break;
    }
    return S_OK;
  });
  EventRegistrationToken token{};
  const HRESULT result = webview->add_ProcessFailed(failed, &token);
  failed->Release();
  return result;
}

}  // namespace orvex::win32
