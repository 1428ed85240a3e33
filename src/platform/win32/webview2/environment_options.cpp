#include "platform/win32/webview2/environment_options.h"

#include <cstring>

#include "platform/win32/webview2/webview2_iids.h"

namespace orvex::win32 {
namespace {

// The API hands strings out in CoTaskMemAlloc'd memory that the caller frees.
HRESULT copy_out(const std::wstring& text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*value == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*value, text.c_str(), bytes);
  return S_OK;
}

std::wstring copy_in(LPCWSTR value) {
  return value != nullptr ? std::wstring(value) : std::wstring();
}

}  // namespace

ICoreWebView2EnvironmentOptions* EnvironmentOptions::make(std::wstring browser_arguments) {
  return static_cast<ICoreWebView2EnvironmentOptions*>(new EnvironmentOptions(std::move(browser_arguments)));
}

EnvironmentOptions::EnvironmentOptions(std::wstring browser_arguments)
    : browser_arguments_(std::move(browser_arguments)) {}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ORVEX_IID(ICoreWebView2EnvironmentOptions))) {
    *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE EnvironmentOptions::AddRef() {
  return ++references_;
}

ULONG STDMETHODCALLTYPE EnvironmentOptions::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return copy_out(browser_arguments_, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  browser_arguments_ = copy_in(value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_Language(LPWSTR* value) {
  return copy_out(language_, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = copy_in(value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return copy_out(target_version_, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  target_version_ = copy_in(value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) return E_POINTER;
  *allow = single_sign_on_;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  single_sign_on_ = allow;
  return S_OK;
}

}  // namespace orvex::win32
