#include "platform/win32/webview2/webview2_factory.h"

#include <windows.h>

#include <WebView2.h>
#include <shlwapi.h>

#include "core/assets/embedded_assets.h"
#include "core/backend/loopback_requests.h"
#include "core/log/log_sink.h"
#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/contract_events.h"
#include "platform/win32/webview2/loopback_grant.h"
#include "platform/win32/webview2/page_guards.h"
#include "platform/win32/webview2/process_events.h"
#include "platform/win32/webview2/renderer_watch.h"
#include "platform/win32/webview2/ui_timer.h"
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
  // The primary web view is the process's first (the kiosk): it cannot be
  // done without. Any later one (overlay, sign-in) that fails for good
  // closes its own window only.
  WebView2View(HWND parent, WebViewSettings settings, WebViewEvents events, LogSink* log, bool primary)
      : parent_(parent),
        settings_(std::move(settings)),
        events_(std::move(events)),
        log_(log),
        primary_(primary) {}

  ~WebView2View() override { close(); }
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  void start(const std::shared_ptr<WebView2Environment>& shared) {
    shared_ = shared;
    std::weak_ptr<bool> alive = alive_;
    shared->add_view(
        alive_,
        [this, alive] {
          if (!alive.expired()) rebuild();
        },
        [this, alive] {
          if (!alive.expired()) close();
        });
    create_controller();
  }

  // Lets go of the browser process (it exits once no web view holds it).
  void close() {
    if (controller_) controller_->Close();
    controller_.reset();
    webview_.reset();
  }

  void navigate(const std::string& url) override {
    if (!webview_ || !script_registered_) {
      pending_url_ = url;
      return;
    }
    shown_url_ = url;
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
    // A minimised window reports an empty client area; the page keeps the
    // size it had (it would otherwise see a 0x0 viewport).
    if (IsIconic(parent_) || client.right <= client.left || client.bottom <= client.top) return;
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
  void create_controller() {
    std::weak_ptr<bool> alive = alive_;
    shared_->when_ready([this, alive] {
      if (alive.expired()) return;
      const int generation = shared_->generation();
      auto* completed =
          ControllerCompleted::make([this, alive, generation](HRESULT result, ICoreWebView2Controller* made) {
            if (alive.expired()) return S_OK;
            // Made by an environment that has been replaced since.
            if (generation != shared_->generation()) {
              if (made != nullptr) made->Close();
              return S_OK;
            }
            if (FAILED(result) || made == nullptr) {
              failed(FAILED(result) ? result : E_POINTER);
              return S_OK;
            }
            attach(made);
            return S_OK;
          });
      const HRESULT started = start_controller(completed);
      completed->Release();
      if (FAILED(started)) failed(started);
    });
  }

  // The window's colour goes with the controller's creation where the
  // runtime takes it there: set only afterwards, the page area flashes
  // white first (the DefaultBackgroundColor reference).
  HRESULT start_controller(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completed) {
    ComPtr<ICoreWebView2Environment10> environment10;
    ComPtr<ICoreWebView2ControllerOptions> options;
    ComPtr<ICoreWebView2ControllerOptions3> options3;
    if (SUCCEEDED(shared_->environment->QueryInterface(ORVEX_IID(ICoreWebView2Environment10),
                                                       reinterpret_cast<void**>(environment10.put()))) &&
        SUCCEEDED(environment10->CreateCoreWebView2ControllerOptions(options.put())) && options &&
        SUCCEEDED(options->QueryInterface(ORVEX_IID(ICoreWebView2ControllerOptions3),
                                          reinterpret_cast<void**>(options3.put())))) {
      const auto& colour = settings_.background;
      if (SUCCEEDED(options3->put_DefaultBackgroundColor(
              COREWEBVIEW2_COLOR{colour.a, colour.r, colour.g, colour.b})))
        return environment10->CreateCoreWebView2ControllerWithOptions(parent_, options.get(), completed);
    }
    return shared_->environment->CreateCoreWebView2Controller(parent_, completed);
  }

  // The browser process went and the environment is being made again: this
  // web view starts over in it, with its init script, on the page it showed.
  void rebuild() {
    close();
    script_registered_ = false;
    first_commit_seen_ = false;
    pending_scripts_.clear();
    if (!pending_url_ && shown_url_) pending_url_ = shown_url_;
    renderer_ = RendererWatch();
    create_controller();
  }

  // A step of this web view's creation failed.
  void failed(HRESULT result) {
    if (is_transient_creation_failure(result)) {
      shared_->retry_or_fail(WebViewStep::kController, result);
      return;
    }
    if (primary_) {
      shared_->fail(WebViewStep::kController, result);
      return;
    }
    note(describe_webview_failure(WebViewStep::kController, result, "") + " Closing this window.");
    close();
    PostMessageW(parent_, WM_CLOSE, 0, 0);
  }

  void note(const std::string& line) {
    if (log_ != nullptr) log_->log_line(tag::kWebView, settings_.label + ": " + line);
  }

  void attach(ICoreWebView2Controller* made) {
    controller_ = ComPtr<ICoreWebView2Controller>::share(made);
    shared_->settled();
    if (const HRESULT result = controller_->get_CoreWebView2(webview_.put()); FAILED(result) || !webview_) {
      failed(FAILED(result) ? result : E_POINTER);
      return;
    }
    if (const HRESULT result = apply_kiosk_settings(webview_.get(), settings_.reputation_checking,
                                                    [this](const std::string& line) { note(line); });
        FAILED(result)) {
      failed(result);
      return;
    }
    if (const HRESULT result =
            register_page_guards(webview_.get(), [this](const std::string& line) { note(line); });
        FAILED(result)) {
      failed(result);
      return;
    }
    if (!IsIconic(parent_)) GetClientRect(parent_, &client_);
    if (const HRESULT result = controller_->put_Bounds(client_); FAILED(result)) {
      failed(result);
      return;
    }

    // The colour again, for a runtime that predates the creation option.
    ComPtr<ICoreWebView2Controller2> controller2;
    if (SUCCEEDED(controller_->QueryInterface(ORVEX_IID(ICoreWebView2Controller2),
                                              reinterpret_cast<void**>(controller2.put())))) {
      const auto& colour = settings_.background;
      const HRESULT result =
          controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{colour.a, colour.r, colour.g, colour.b});
      if (FAILED(result)) {
        failed(result);
        return;
      }
    }

    EventRegistrationToken token{};
    auto hooks = std::make_shared<ContractHooks>();
    hooks->events = events_;
    // The page this web view shows, to show again if the browser process goes.
    hooks->events.on_page_load = [this, alive = std::weak_ptr<bool>(alive_), report = events_.on_page_load](
                                     const std::string& url, PageLoadEvent event) {
      if (!alive.expired() && event == PageLoadEvent::kStarted) shown_url_ = url;
      if (report) report(url, event);
    };
    std::weak_ptr<bool> alive = alive_;
    hooks->first_commit = [this, alive] {
      if (alive.expired()) return;
      first_commit_seen_ = true;
      auto scripts = std::move(pending_scripts_);
      pending_scripts_.clear();
      for (const auto& script : scripts) evaluate_script(script);
    };
    if (const HRESULT result = register_contract_events(webview_.get(), hooks); FAILED(result)) {
      failed(result);
      return;
    }
    ProcessEvents processes;
    processes.browser_exited = [this, alive] {
      if (!alive.expired()) shared_->browser_lost(settings_.label + ": the browser process exited");
    };
    processes.renderer_unresponsive = [this, alive] {
      if (!alive.expired())
        renderer_failed("the page's render process stopped responding", renderer_.unresponsive());
    };
    processes.renderer_exited = [this, alive] {
      if (!alive.expired()) renderer_failed("the page's render process exited", renderer_.exited());
    };
    if (const HRESULT result = register_process_events(webview_.get(), std::move(processes));
        FAILED(result)) {
      failed(result);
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
    // Frames and workers too, where the runtime can: the older filter covers
    // the main frame and its same-origin frames only.
    const std::wstring filter = widen("https://" + std::string(kHost) + "/*");
    ComPtr<ICoreWebView2_22> webview22;
    if (SUCCEEDED(webview_->QueryInterface(ORVEX_IID(ICoreWebView2_22),
                                           reinterpret_cast<void**>(webview22.put())))) {
      keep(webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL));
    } else {
      keep(webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
    }
    auto* requested = ResourceRequested::make(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); });
    keep(webview_->add_WebResourceRequested(requested, &token));
    requested->Release();

    keep(grant_loopback_access(webview_.get(), settings_.may_reach_loopback));
    if (settings_.loopback_ports) keep(filter_loopback_requests());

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
      failed(registered);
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
        failed(result);
        return S_OK;
      }
      script_registered();
      return S_OK;
    });
    const HRESULT adding = webview_->AddScriptToExecuteOnDocumentCreated(
        top_document_script(settings_.init_script.value_or("")).c_str(), added);
    added->Release();
    if (FAILED(adding)) failed(adding);
  }

  void script_registered() {
    script_registered_ = true;
    if (pending_url_) {
      const std::string url = *pending_url_;
      pending_url_.reset();
      navigate(url);
    }
  }

  // A renderer that stopped responding is given time; one that exited is
  // reloaded, with growing pauses when it keeps exiting (RendererWatch).
  void renderer_failed(const std::string& what, RendererWatch::Action action) {
    if (action.reload_after < std::chrono::milliseconds::zero()) {
      note(what + ", waiting");
      return;
    }
    if (action.reload_after.count() == 0) {
      note(what + ", reloading the page");
      if (webview_) webview_->Reload();
      return;
    }
    note(what + ", reloading the page in " + std::to_string(action.reload_after.count() / 1000) + " s");
    std::weak_ptr<bool> alive = alive_;
    const int reload = ++reload_token_;
    renderer_timer_.after(action.reload_after, [this, alive, reload] {
      if (!alive.expired() && reload == reload_token_ && webview_) webview_->Reload();
    });
  }

  // Every frame's and worker's requests to the services on this machine
  // pass the handler below, which answers the refused ones itself. The
  // runtime matches these against the address as it writes it (an IPv4
  // address in dotted decimal, IPv6 compressed), so each host form needs
  // one pattern after the scheme and one after credentials ("user@").
  // A pattern that matches more (the address in a query) costs only the
  // handler's look. Without ICoreWebView2_22 (runtimes before 1.0.2365) the
  // filter sees the top document's and its same-origin frames' requests
  // only. A shared or service worker belongs to no one window: the runtime
  // raises its requests on every web view with a matching filter, so while
  // this window is open its rule holds for every window's workers.
  HRESULT filter_loopback_requests() {
    static constexpr const wchar_t* kPatterns[] = {
        L"*://127.*",    L"*@127.*",       L"*://0.0.0.0*", L"*@0.0.0.0*", L"*://localhost*",
        L"*@localhost*", L"*.localhost*",  L"*://[::1]*",   L"*@[::1]*",   L"*://[::]*",
        L"*@[::]*",      L"*://[::ffff:*", L"*@[::ffff:*"};
    ComPtr<ICoreWebView2_22> webview22;
    const bool all_sources = SUCCEEDED(
        webview_->QueryInterface(ORVEX_IID(ICoreWebView2_22), reinterpret_cast<void**>(webview22.put())));
    for (const wchar_t* pattern : kPatterns) {
      const HRESULT added = all_sources ? webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                              pattern, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                                        : webview_->AddWebResourceRequestedFilter(
                                              pattern, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      if (FAILED(added)) return added;
    }
    return S_OK;
  }

  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put()))) return S_OK;
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    std::string path = take(uri);
    if (settings_.loopback_ports && !loopback_request_allowed(path, *settings_.loopback_ports)) {
      ComPtr<ICoreWebView2WebResourceResponse> refused;
      shared_->environment->CreateWebResourceResponse(nullptr, 403, L"Forbidden", L"", refused.put());
      if (refused) args->put_Response(refused.get());
      return S_OK;
    }
    const std::string prefix = "https://" + std::string(kHost);
    // A loopback request the filter let through is the network's.
    if (path.compare(0, prefix.size(), prefix) != 0) return S_OK;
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
  bool primary_ = false;
  RendererWatch renderer_;
  UiTimer renderer_timer_;
  int reload_token_ = 0;
  std::optional<std::string> shown_url_;
  std::optional<std::string> pending_url_;
  std::vector<std::string> pending_scripts_;
  // Handlers that outlive the view find out through this.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

WebView2Factory::WebView2Factory(std::optional<std::string> data_folder, WebView2FailureHandler on_failure,
                                 WebView2Runtime runtime, WebView2Bounds bounds)
    : shared_(std::make_shared<WebView2Environment>(std::move(data_folder), std::move(on_failure),
                                                    std::move(runtime), bounds)) {
  shared_->set_note([this](const std::string& line) {
    if (log_ != nullptr) log_->log_line(tag::kWebView, line);
  });
}

WebView2Factory::~WebView2Factory() = default;

void WebView2Factory::set_log(LogSink& log) {
  limited_ = std::make_unique<RateLimitedLog>(log, clock_, 60 * kFileTimeUnitsPerSecond);
  log_ = limited_.get();
}

std::unique_ptr<WebView> WebView2Factory::create(HWND parent, const WebViewSettings& settings,
                                                 WebViewEvents events, std::string& error) {
  // Every window of a process gets the same arguments: the first window's.
  if (const auto failure = shared_->start(widen(settings.browser_arguments))) {
    error = *failure;
    return nullptr;
  }
  auto view = std::make_unique<WebView2View>(parent, settings, std::move(events), log_, !made_first_);
  made_first_ = true;
  view->start(shared_);
  return view;
}

bool WebView2Factory::release_browser() {
  if (!shared_->started()) return true;
  const bool exited = shared_->release_browser(kReleaseBound);
  if (!exited && log_ != nullptr)
    log_->log_line(tag::kWebView, "the browser process had not exited after " +
                                      std::to_string(kReleaseBound.count() / 1000) + " s; going on");
  return exited;
}

void WebView2Factory::set_engine_update_handler(std::function<void()> handler) {
  shared_->set_new_runtime_handler(std::move(handler));
}

BuiltinOrigin WebView2Factory::builtin_origin() const {
  return {"https", kHost};
}

}  // namespace orvex::win32
