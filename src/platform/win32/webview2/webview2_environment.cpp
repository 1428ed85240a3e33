#include "platform/win32/webview2/webview2_environment.h"

#include "platform/win32/webview2/environment_options.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/webview_data_folder.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

using EnvironmentCompleted = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                        ORVEX_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
                                        HRESULT, ICoreWebView2Environment*>;

// S_OK with no version is how older loaders say that no runtime exists.
HRESULT installed_runtime(const WebView2Runtime& runtime) {
  LPWSTR version = nullptr;
  HRESULT result = runtime.browser_version(nullptr, &version);
  if (SUCCEEDED(result) && (version == nullptr || *version == L'\0')) {
    result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  CoTaskMemFree(version);
  return result;
}

}  // namespace

WebView2Environment::WebView2Environment(std::optional<std::string> data_folder,
                                         WebView2FailureHandler on_failure, WebView2Runtime runtime)
    : data_folder_(std::move(data_folder)),
      on_failure_(std::move(on_failure)),
      runtime_(std::move(runtime)) {}

std::optional<std::string> WebView2Environment::start(const std::wstring& browser_arguments) {
  if (started_) return failure_;
  started_ = true;
  // The environment's callbacks come through this (the UI) thread's
  // message loop, which COM must know as a single-threaded apartment.
  if (const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com)) {
    return fail_now(WebViewStep::kEnvironment, com);
  }
  // Before anything else: without a runtime nothing below can work, and the
  // loader's answer is the one that names the cause.
  if (const HRESULT runtime = installed_runtime(runtime_); FAILED(runtime)) {
    return fail_now(WebViewStep::kRuntime, runtime);
  }
  if (!data_folder_) return fail_now(WebViewStep::kDataFolder, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  if (const unsigned long error = create_webview_data_folder(*data_folder_); error != 0) {
    return fail_now(WebViewStep::kDataFolder, HRESULT_FROM_WIN32(error));
  }

  ICoreWebView2EnvironmentOptions* options = EnvironmentOptions::make(browser_arguments);
  auto* completed = EnvironmentCompleted::make([this](HRESULT result, ICoreWebView2Environment* made) {
    created(result, made);
    return S_OK;
  });
  const HRESULT result =
      runtime_.create_environment(nullptr, widen(*data_folder_).c_str(), options, completed);
  options->Release();
  completed->Release();
  if (FAILED(result)) return fail_now(WebViewStep::kEnvironment, result);
  return std::nullopt;
}

void WebView2Environment::created(HRESULT result, ICoreWebView2Environment* made) {
  if (FAILED(result) || made == nullptr) {
    fail(WebViewStep::kEnvironment, FAILED(result) ? result : E_POINTER);
    return;
  }
  environment = ComPtr<ICoreWebView2Environment>::share(made);
  while (!waiting_.empty() && !failure_) {
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
  }
}

void WebView2Environment::when_ready(std::function<void()> work) {
  if (failure_) return;
  if (environment) {
    work();
    return;
  }
  waiting_.push_back(std::move(work));
}

std::optional<std::string> WebView2Environment::fail_now(WebViewStep step, HRESULT result) {
  failure_ = describe_webview_failure(step, result, data_folder_.value_or("(unknown)"));
  waiting_.clear();
  if (on_failure_) on_failure_(*failure_, true);
  return failure_;
}

void WebView2Environment::fail(WebViewStep step, HRESULT result) {
  // The first failure is the cause; what follows from it adds nothing.
  if (failure_) return;
  failure_ = describe_webview_failure(step, result, data_folder_.value_or("(unknown)"));
  waiting_.clear();
  if (on_failure_) on_failure_(*failure_, false);
}

}  // namespace orvex::win32
