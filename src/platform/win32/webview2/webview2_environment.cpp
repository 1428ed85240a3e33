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
using BrowserExited = ComHandler<ICoreWebView2BrowserProcessExitedEventHandler,
                                 ORVEX_IID(ICoreWebView2BrowserProcessExitedEventHandler),
                                 ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*>;
using NewVersion = ComHandler<ICoreWebView2NewBrowserVersionAvailableEventHandler,
                              ORVEX_IID(ICoreWebView2NewBrowserVersionAvailableEventHandler),
                              ICoreWebView2Environment*, IUnknown*>;

// S_OK with no version is how older loaders say that no runtime exists.
HRESULT installed_runtime(const WebView2Runtime& runtime) {
  if (!runtime.browser_version) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  LPWSTR version = nullptr;
  HRESULT result = runtime.browser_version(nullptr, &version);
  if (SUCCEEDED(result) && (version == nullptr || *version == L'\0')) {
    result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  CoTaskMemFree(version);
  return result;
}

}  // namespace

bool is_transient_creation_failure(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || result == HRESULT_FROM_WIN32(ERROR_BUSY) ||
         result == HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED);
}

WebView2Environment::WebView2Environment(std::optional<std::string> data_folder,
                                         WebView2FailureHandler on_failure, WebView2Runtime runtime,
                                         WebView2Bounds bounds)
    : data_folder_(std::move(data_folder)),
      on_failure_(std::move(on_failure)),
      runtime_(std::move(runtime)),
      bounds_(bounds) {}

std::optional<std::string> WebView2Environment::start(const std::wstring& browser_arguments) {
  if (started_) return failure_;
  started_ = true;
  browser_arguments_ = browser_arguments;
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
  data_folder_ = adopt_earlier_webview_data(*data_folder_);
  if (const HRESULT result = create(); FAILED(result)) {
    if (!is_transient_creation_failure(result)) return fail_now(WebViewStep::kEnvironment, result);
    retry_or_fail(WebViewStep::kEnvironment, result);
  }
  return std::nullopt;
}

HRESULT WebView2Environment::create() {
  creating_ = true;
  const int generation = ++generation_;
  ICoreWebView2EnvironmentOptions* options = EnvironmentOptions::make(browser_arguments_);
  auto* completed =
      EnvironmentCompleted::make([this, generation](HRESULT result, ICoreWebView2Environment* made) {
        created(generation, result, made);
        return S_OK;
      });
  const HRESULT result =
      runtime_.create_environment(nullptr, widen(*data_folder_).c_str(), options, completed);
  options->Release();
  completed->Release();
  if (FAILED(result)) creating_ = false;
  return result;
}

void WebView2Environment::created(int generation, HRESULT result, ICoreWebView2Environment* made) {
  if (generation != generation_ || failure_) return;
  creating_ = false;
  if (FAILED(result) || made == nullptr) {
    retry_or_fail(WebViewStep::kEnvironment, FAILED(result) ? result : E_POINTER);
    return;
  }
  environment = ComPtr<ICoreWebView2Environment>::share(made);
  browser_exited_ = false;
  watch(made);
  while (!waiting_.empty() && !failure_ && environment) {
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    next();
  }
}

// https://learn.microsoft.com/microsoft-edge/webview2/concepts/process-related-events
void WebView2Environment::watch(ICoreWebView2Environment* made) {
  EventRegistrationToken token{};
  const int generation = generation_;
  ComPtr<ICoreWebView2Environment5> environment5;
  if (SUCCEEDED(made->QueryInterface(ORVEX_IID(ICoreWebView2Environment5),
                                     reinterpret_cast<void**>(environment5.put())))) {
    auto* exited = BrowserExited::make(
        [this, generation](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs* args) {
          if (generation != generation_) return S_OK;
          browser_exited_ = true;
          COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
          args->get_BrowserProcessExitKind(&kind);
          // A normal exit follows the last web view closing: nothing to mend.
          if (kind == COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED)
            browser_lost("the browser process failed");
          return S_OK;
        });
    environment5->add_BrowserProcessExited(exited, &token);
    exited->Release();
  }
  auto* newer = NewVersion::make([this](ICoreWebView2Environment*, IUnknown*) {
    if (on_new_runtime_) on_new_runtime_();
    return S_OK;
  });
  made->add_NewBrowserVersionAvailable(newer, &token);
  newer->Release();
}

void WebView2Environment::when_ready(std::function<void()> work) {
  if (failure_) return;
  if (environment) {
    work();
    return;
  }
  waiting_.push_back(std::move(work));
}

void WebView2Environment::add_view(std::weak_ptr<bool> alive, std::function<void()> rebuild,
                                   std::function<void()> close) {
  std::erase_if(views_, [](const View& view) { return view.alive.expired(); });
  views_.push_back(View{std::move(alive), std::move(rebuild), std::move(close)});
}

void WebView2Environment::make_again() {
  environment.reset();
  waiting_.clear();
  // Every open web view waits for the new environment; its old controller
  // is gone with the old one.
  std::erase_if(views_, [](const View& view) { return view.alive.expired(); });
  const auto views = views_;
  for (const View& view : views)
    if (!view.alive.expired()) view.rebuild();
  if (const HRESULT result = create(); FAILED(result)) retry_or_fail(WebViewStep::kEnvironment, result);
}

void WebView2Environment::retry_or_fail(WebViewStep step, HRESULT result) {
  if (failure_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!retrying_since_) retrying_since_ = now;
  if (!is_transient_creation_failure(result) || now - *retrying_since_ >= bounds_.retry_for) {
    fail(step, result);
    return;
  }
  if (note_)
    note_("the web view's data folder is still held (HRESULT " + hresult_hex(result) + "), trying again");
  environment.reset();
  ++generation_;  // what is under way for the old environment is void
  timer_.after(bounds_.retry_every, [this] {
    if (!failure_) make_again();
  });
}

void WebView2Environment::browser_lost(const std::string& what) {
  if (failure_ || (!environment && creating_)) return;
  const auto now = std::chrono::steady_clock::now();
  while (!recreated_.empty() && now - recreated_.front() > bounds_.recreation_window) recreated_.pop_front();
  if (static_cast<int>(recreated_.size()) >= bounds_.recreations) {
    if (note_) note_(what + ", again: giving up");
    fail(WebViewStep::kBrowserProcess, HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED));
    return;
  }
  recreated_.push_back(now);
  retrying_since_.reset();
  if (note_) note_(what + ": making the web views again");
  ++generation_;
  make_again();
}

bool WebView2Environment::release_browser(std::chrono::milliseconds bound) {
  if (!environment) return true;
  const auto views = views_;
  for (const View& view : views)
    if (!view.alive.expired()) view.close();
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!browser_exited_ && std::chrono::steady_clock::now() < until) {
    MSG message;
    while (!browser_exited_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The loop has ended already; what asks to end it again is dropped.
      if (message.message == WM_QUIT) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!browser_exited_) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return browser_exited_;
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
  // Usually reached from inside a runtime's handler, where a message box
  // (a nested loop) is not allowed: told from the loop instead.
  timer_.after(std::chrono::milliseconds(0), [this] {
    if (on_failure_) on_failure_(*failure_, false);
  });
}

}  // namespace orvex::win32
