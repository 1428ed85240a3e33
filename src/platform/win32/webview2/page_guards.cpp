#include "platform/win32/webview2/page_guards.h"

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

using ScriptDialogOpening = ComHandler<ICoreWebView2ScriptDialogOpeningEventHandler,
                                       ORVEX_IID(ICoreWebView2ScriptDialogOpeningEventHandler),
                                       ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs*>;
using DownloadStarting = ComHandler<ICoreWebView2DownloadStartingEventHandler,
                                    ORVEX_IID(ICoreWebView2DownloadStartingEventHandler), ICoreWebView2*,
                                    ICoreWebView2DownloadStartingEventArgs*>;

std::string download_uri(ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> download;
  if (FAILED(args->get_DownloadOperation(download.put())) || !download) return "(unknown)";
  LPWSTR uri = nullptr;
  if (FAILED(download->get_Uri(&uri)) || uri == nullptr) return "(unknown)";
  std::string text = narrow(uri);
  CoTaskMemFree(uri);
  return text;
}

}  // namespace

HRESULT register_page_guards(ICoreWebView2* webview, std::function<void(const std::string&)> note) {
  EventRegistrationToken token{};
  // Answered at once, without a deferral: nothing waits on a person.
  auto* dialog = ScriptDialogOpening::make([](ICoreWebView2*,
                                              ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    if (FAILED(args->get_Kind(&kind))) return S_OK;
    if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT || kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD)
      args->Accept();
    return S_OK;
  });
  HRESULT result = webview->add_ScriptDialogOpening(dialog, &token);
  dialog->Release();
  if (FAILED(result)) return result;

  ComPtr<ICoreWebView2_4> webview4;
  if (FAILED(webview->QueryInterface(ORVEX_IID(ICoreWebView2_4), reinterpret_cast<void**>(webview4.put())))) {
    if (note) note("this WebView2 Runtime cannot refuse downloads (it predates DownloadStarting)");
    return S_OK;
  }
  auto* download =
      DownloadStarting::make([note](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        args->put_Cancel(TRUE);
        args->put_Handled(TRUE);
        if (note) note("a download was refused: " + download_uri(args));
        return S_OK;
      });
  result = webview4->add_DownloadStarting(download, &token);
  download->Release();
  return result;
}

}  // namespace orvex::win32
