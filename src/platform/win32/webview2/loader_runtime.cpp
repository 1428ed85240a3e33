#include <string>

#include "platform/win32/webview2/webview2_environment.h"

namespace orvex::win32 {
namespace {

using BrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using CreateEnvironment =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// WebView2Loader.dll beside this program, by its full path and nowhere else:
// a missing loader is our own failure to report, not Windows' start-up
// dialog, and no other folder's copy is loaded in its place.
HMODULE load_loader() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return nullptr;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"WebView2Loader.dll";
  return LoadLibraryExW(path.c_str(), nullptr,
                        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

WebView2Runtime loader_runtime() {
  WebView2Runtime runtime;
#if defined(ORVEX_WEBVIEW2_STATIC_LOADER)
  // The loader is linked into the program: nothing to load.
  runtime.browser_version = GetAvailableCoreWebView2BrowserVersionString;
  runtime.create_environment = CreateCoreWebView2EnvironmentWithOptions;
  return runtime;
#endif
  HMODULE loader = load_loader();
  if (loader == nullptr) return runtime;
  // Casts through a generic function pointer: GetProcAddress's own type.
  auto version = reinterpret_cast<BrowserVersion>(
      reinterpret_cast<void (*)()>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void (*)()>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (version == nullptr || create == nullptr) return runtime;
  runtime.browser_version = version;
  runtime.create_environment = create;
  return runtime;
}

}  // namespace orvex::win32
