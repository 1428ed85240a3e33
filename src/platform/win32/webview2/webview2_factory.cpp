#include "platform/win32/webview2/webview2_factory.h"

#include <windows.h>

#include <WebView2.h>
#include <shlwapi.h>

#include "core/assets/embedded_assets.h"
#include "core/log/log_sink.h"
#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/contract_events.h"
#include "platform/win32/webview2/loopback_grant.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/webview2/webview2_settings.h"
#include "platform/win32/webview_failure.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

using ControllerCompleted = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                       ORVEX_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
                                       HRESULT, ICoreWebView2Controller*>;
using ResourceRequested = ComHandler<ICoreWebView2WebResourceRequestedEventHandler,
                                     ORVEX_IID(ICoreWebView2WebResourceRequestedEventHandler), ICoreWebView2*,
                                     ICoreWebView2WebResourceRequestedEventArgs*>;
using FocusChanged =
    ComHandler<ICoreWebView2FocusChangedEventHandler, ORVEX_IID(ICoreWebView2FocusChangedEventHandler),
               ICoreWebView2Controller*, IUnknown*>;
using ScriptCompleted = ComHandler<ICoreWebView2ExecuteScriptCompletedHandler,
                                   ORVEX_IID(ICoreWebView2ExecuteScriptCompletedHandler), HRESULT, LPCWSTR>;
using ScriptAdded =
    ComHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
               ORVEX_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler), HRESULT, LPCWSTR>;

constexpr char kHost[] = "orvex.localhost";

// Takes a string the API allocated.
std::string take(LPWSTR text) {
  if (text == nullptr) return {};
  std::string value = narrow(text);
  CoTaskMemFree(text);
  return value;
}

class WebView2View final : public WebView {
 public:
  WebView2View(HWND parent, WebViewSettings settings, WebViewEvents events, LogSink* log)
      : parent_(parent), settings_(std::move(settings)), events_(std::move(events)), log_(log) {}

  ~WebView2View() override {
    if (controller_) controller_->Close();
  }
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  void start(const std::shared_ptr<WebView2Environment>& shared) {
    shared_ = shared;
    std::weak_ptr<bool> alive = alive_;
    shared->when_ready([this, alive] {
      if (alive.expired()) return;
      auto* completed =
          ControllerCompleted::make([this, alive](HRESULT result, ICoreWebView2Controller* made) {
            if (alive.expired()) return S_OK;
            if (FAILED(result) || made == nullptr) {
              shared_->fail(WebViewStep::kController, FAILED(result) ? result : E_POINTER);
              return S_OK;
            }
            attach(made);
            return S_OK;
          });
      const HRESULT started = shared_->environment->CreateCoreWebView2Controller(parent_, completed);
      completed->Release();
      if (FAILED(started)) shared_->fail(WebViewStep::kController, started);
    });
  }

  void navigate(const std::string& url) override {
    if (!webview_ || !script_registered_) {
      pending_url_ = url;
      return;
    }
    if (const HRESULT result = webview_->Navigate(widen(url).c_str()); FAILED(result) && log_ != nullptr) {
      log_->log_line(tag::kWebView,
                     "navigation to " + url + " was not started (HRESULT " + hresult_hex(result) + ")");
    }
  }

  void evaluate_script(const std::string& script) override {
    // Before the first document commits the runtime would run it in the
    // empty initial document, and it would be lost with that.
    if (!webview_ || !first_commit_seen_) {
      pending_scripts_.push_back(script);
      return;
    }
    // Fire and forget: the completion handler only ends the call, and a
    // script that cannot run is dropped like its result.
    auto* completed = ScriptCompleted::make([](HRESULT, LPCWSTR) { return S_OK; });
    webview_->ExecuteScript(widen(script).c_str(), completed);
    completed->Release();
  }

  void fit(const RECT& client) override {
    client_ = client;
    if (controller_) controller_->put_Bounds(client);
  }

  void focus() override {
    // Asked for before the controller exists (the window is created focused
    // while the runtime is still starting): done once it does.
    focus_wanted_ = true;
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  void parent_moved() override {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }

 private:
  void attach(ICoreWebView2Controller* made) {
    controller_ = ComPtr<ICoreWebView2Controller>::share(made);
    if (const HRESULT result = controller_->get_CoreWebView2(webview_.put()); FAILED(result) || !webview_) {
      shared_->fail(WebViewStep::kController, FAILED(result) ? result : E_POINTER);
      return;
    }
    if (const HRESULT result = apply_kiosk_settings(webview_.get()); FAILED(result)) {
      shared_->fail(WebViewStep::kController, result);
      return;
    }
    GetClientRect(parent_, &client_);
    if (const HRESULT result = controller_->put_Bounds(client_); FAILED(result)) {
      shared_->fail(WebViewStep::kController, result);
      return;
    }

    // The colour before the page's first paint (a runtime older than the
    // setting paints white first).
    ComPtr<ICoreWebView2Controller2> controller2;
    if (SUCCEEDED(controller_->QueryInterface(ORVEX_IID(ICoreWebView2Controller2),
                                              reinterpret_cast<void**>(controller2.put())))) {
      const auto& colour = settings_.background;
      const HRESULT result =
          controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{colour.a, colour.r, colour.g, colour.b});
      if (FAILED(result)) {
        shared_->fail(WebViewStep::kController, result);
        return;
      }
    }

    EventRegistrationToken token{};
    auto hooks = std::make_shared<ContractHooks>();
    hooks->events = events_;
    std::weak_ptr<bool> alive = alive_;
    hooks->first_commit = [this, alive] {
      if (alive.expired()) return;
      first_commit_seen_ = true;
      auto scripts = std::move(pending_scripts_);
      pending_scripts_.clear();
      for (const auto& script : scripts) evaluate_script(script);
    };
    hooks->process_failed = [this, alive](const std::string& what, bool view_lost) {
      if (!alive.expired()) recover(what, view_lost);
    };
    if (const HRESULT result = register_contract_events(webview_.get(), hooks); FAILED(result)) {
      shared_->fail(WebViewStep::kController, result);
      return;
    }

    // Without these the splash could not be served, the backend not be
    // reached or focus not be followed: a web view missing one is a failed
    // start, not a blank kiosk.
    HRESULT registered = S_OK;
    const auto keep = [&registered](HRESULT result) {
      if (FAILED(result) && SUCCEEDED(registered)) registered = result;
    };

    // The built-in pages, served from memory under our own host.
    const std::wstring filter = widen("https://" + std::string(kHost) + "/*");
    keep(webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
    auto* requested = ResourceRequested::make(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); });
    keep(webview_->add_WebResourceRequested(requested, &token));
    requested->Release();

    keep(grant_loopback_access(webview_.get(), settings_.may_reach_loopback));

    auto* got_focus = FocusChanged::make([this](ICoreWebView2Controller*, IUnknown*) {
      if (events_.on_focus_changed) events_.on_focus_changed(true);
      return S_OK;
    });
    keep(controller_->add_GotFocus(got_focus, &token));
    got_focus->Release();
    auto* lost_focus = FocusChanged::make([this](ICoreWebView2Controller*, IUnknown*) {
      if (events_.on_focus_changed) events_.on_focus_changed(false);
      return S_OK;
    });
    keep(controller_->add_LostFocus(lost_focus, &token));
    lost_focus->Release();
    if (FAILED(registered)) {
      shared_->fail(WebViewStep::kController, registered);
      return;
    }

    if (focus_wanted_ && GetFocus() == parent_)
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

    // The first navigation waits until the init script (with the top
    // document's input watcher, which every window has) is registered, so
    // that the first document already gets it.
    auto* added = ScriptAdded::make([this, alive](HRESULT result, LPCWSTR) {
      if (alive.expired()) return S_OK;
      if (FAILED(result)) {
        shared_->fail(WebViewStep::kController, result);
        return S_OK;
      }
      script_registered();
      return S_OK;
    });
    const HRESULT adding = webview_->AddScriptToExecuteOnDocumentCreated(
        top_document_script(settings_.init_script.value_or("")).c_str(), added);
    added->Release();
    if (FAILED(adding)) shared_->fail(WebViewStep::kController, adding);
  }

  void script_registered() {
    script_registered_ = true;
    if (pending_url_) {
      const std::string url = *pending_url_;
      pending_url_.reset();
      navigate(url);
    }
  }

  // A failed renderer takes the page with it: load it again. A failed
  // browser process takes the environment with it; that ends the run
  // through the failure path (logged, the user told) rather than leave a
  // dead kiosk.
  void recover(const std::string& what, bool view_lost) {
    if (log_ != nullptr) {
      log_->log_line(tag::kWebView,
                     settings_.label + ": " + what + (view_lost ? "" : ", reloading the page"));
    }
    if (view_lost) {
      shared_->fail(WebViewStep::kEnvironment, HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED));
      return;
    }
    if (webview_) webview_->Reload();
  }

  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put()))) return S_OK;
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    std::string path = take(uri);
    const std::string prefix = "https://" + std::string(kHost);
    path = path.substr(prefix.size());
    const auto query = path.find_first_of("?#");
    if (query != std::string::npos) path.resize(query);
    if (path.empty()) path = "/";
    const auto asset = embedded_asset(path);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (asset) {
      ComPtr<IStream> stream = ComPtr<IStream>::adopt(SHCreateMemStream(
          reinterpret_cast<const BYTE*>(asset->bytes.data()), static_cast<UINT>(asset->bytes.size())));
      const std::wstring headers = widen("Content-Type: " + asset->mime_type);
      shared_->environment->CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(),
                                                      response.put());
    } else {
      shared_->environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
    }
    if (response) args->put_Response(response.get());
    return S_OK;
  }

  HWND parent_;
  WebViewSettings settings_;
  WebViewEvents events_;
  std::shared_ptr<WebView2Environment> shared_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  RECT client_{};
  LogSink* log_ = nullptr;
  bool script_registered_ = false;
  bool first_commit_seen_ = false;
  bool focus_wanted_ = false;
  std::optional<std::string> pending_url_;
  std::vector<std::string> pending_scripts_;
  // Handlers that outlive the view find out through this.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

WebView2Factory::WebView2Factory(std::optional<std::string> data_folder, WebView2FailureHandler on_failure,
                                 WebView2Runtime runtime)
    : shared_(std::make_shared<WebView2Environment>(std::move(data_folder), std::move(on_failure),
                                                    std::move(runtime))) {}

WebView2Factory::~WebView2Factory() = default;

void WebView2Factory::set_log(LogSink& log) {
  log_ = &log;
}

std::unique_ptr<WebView> WebView2Factory::create(HWND parent, const WebViewSettings& settings,
                                                 WebViewEvents events, std::string& error) {
  // Every window of a process gets the same arguments: the first window's.
  if (const auto failure = shared_->start(widen(settings.browser_arguments))) {
    error = *failure;
    return nullptr;
  }
  auto view = std::make_unique<WebView2View>(parent, settings, std::move(events), log_);
  view->start(shared_);
  return view;
}

BuiltinOrigin WebView2Factory::builtin_origin() const {
  return {"https", kHost};
}

}  // namespace orvex::win32
