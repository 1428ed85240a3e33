// The WebView2 environment's options as a COM object of our own (the SDK's
// helper needs WRL): the additional browser arguments every window of the
// process shares, the runtime version the SDK was made for (as the SDK's own
// options class gives it), and the other properties at their defaults.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <string>

namespace orvex::win32 {

// The interface is a private base: COM interfaces have no virtual
// destructor, and the object is reached only through the interface pointer
// that make() hands out, and ends only through its own Release.
class EnvironmentOptions final : private ICoreWebView2EnvironmentOptions {
 public:
  // Returned with one reference.
  static ICoreWebView2EnvironmentOptions* make(std::wstring browser_arguments);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  explicit EnvironmentOptions(std::wstring browser_arguments);
  ~EnvironmentOptions() = default;

  std::atomic<ULONG> references_{1};
  std::wstring browser_arguments_;
  std::wstring language_;
  // The SDK's CORE_WEBVIEW_TARGET_PRODUCT_VERSION, read from its header at
  // build time: the oldest runtime whose API this build relies on.
  std::wstring target_version_ = L"" ORVEX_WEBVIEW2_TARGET_VERSION;
  BOOL single_sign_on_ = FALSE;
};

}  // namespace orvex::win32
