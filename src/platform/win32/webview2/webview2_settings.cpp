#include "platform/win32/webview2/webview2_settings.h"

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_iids.h"

namespace orvex::win32 {
namespace {

#ifdef NDEBUG
constexpr BOOL kDevTools = FALSE;
#else
constexpr BOOL kDevTools = TRUE;
#endif

// The newer settings interface, or null when the runtime predates it.
template <typename Interface>
ComPtr<Interface> newer(ICoreWebView2Settings* settings, const IID& iid) {
  ComPtr<Interface> found;
  if (FAILED(settings->QueryInterface(iid, reinterpret_cast<void**>(found.put())))) found.reset();
  return found;
}

}  // namespace

HRESULT apply_kiosk_settings(ICoreWebView2* webview) {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = webview->get_Settings(settings.put());
  if (FAILED(result)) return result;
  if (!settings) return E_POINTER;
  if (FAILED(result = settings->put_AreDevToolsEnabled(kDevTools))) return result;
  if (FAILED(result = settings->put_AreDefaultContextMenusEnabled(FALSE))) return result;
  if (auto settings3 = newer<ICoreWebView2Settings3>(settings.get(), ORVEX_IID(ICoreWebView2Settings3))) {
    if (FAILED(result = settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE))) return result;
  }
  if (auto settings6 = newer<ICoreWebView2Settings6>(settings.get(), ORVEX_IID(ICoreWebView2Settings6))) {
    if (FAILED(result = settings6->put_IsSwipeNavigationEnabled(FALSE))) return result;
  }
  return S_OK;
}

}  // namespace orvex::win32
