#include "platform/win32/webview2/webview2_settings.h"

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/webview_failure.h"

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

HRESULT apply_kiosk_settings(ICoreWebView2* webview, bool reputation_checking,
                             const std::function<void(const std::string&)>& note) {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = webview->get_Settings(settings.put());
  if (FAILED(result)) return result;
  if (!settings) return E_POINTER;
  if (FAILED(result = settings->put_AreDevToolsEnabled(kDevTools))) return result;
  if (FAILED(result = settings->put_AreDefaultContextMenusEnabled(FALSE))) return result;

  const auto optional = [&note](const char* name, HRESULT applied) {
    if (FAILED(applied) && note)
      note(std::string(name) + " could not be set (HRESULT " + hresult_hex(applied) + ")");
  };
  optional("IsZoomControlEnabled", settings->put_IsZoomControlEnabled(FALSE));
  optional("IsStatusBarEnabled", settings->put_IsStatusBarEnabled(FALSE));
  optional("AreDefaultScriptDialogsEnabled", settings->put_AreDefaultScriptDialogsEnabled(FALSE));
  if (auto settings3 = newer<ICoreWebView2Settings3>(settings.get(), ORVEX_IID(ICoreWebView2Settings3))) {
    optional("AreBrowserAcceleratorKeysEnabled", settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE));
  }
  if (auto settings4 = newer<ICoreWebView2Settings4>(settings.get(), ORVEX_IID(ICoreWebView2Settings4))) {
    optional("IsGeneralAutofillEnabled", settings4->put_IsGeneralAutofillEnabled(FALSE));
    optional("IsPasswordAutosaveEnabled", settings4->put_IsPasswordAutosaveEnabled(FALSE));
  }
  if (auto settings5 = newer<ICoreWebView2Settings5>(settings.get(), ORVEX_IID(ICoreWebView2Settings5))) {
    optional("IsPinchZoomEnabled", settings5->put_IsPinchZoomEnabled(FALSE));
  }
  if (auto settings6 = newer<ICoreWebView2Settings6>(settings.get(), ORVEX_IID(ICoreWebView2Settings6))) {
    optional("IsSwipeNavigationEnabled", settings6->put_IsSwipeNavigationEnabled(FALSE));
  }
  // A runtime before 1.0.1722 has no setting: SmartScreen keeps its default, on.
  if (auto settings8 = newer<ICoreWebView2Settings8>(settings.get(), ORVEX_IID(ICoreWebView2Settings8))) {
    optional("IsReputationCheckingRequired",
             settings8->put_IsReputationCheckingRequired(reputation_checking ? TRUE : FALSE));
  }
  return S_OK;
}

}  // namespace orvex::win32
