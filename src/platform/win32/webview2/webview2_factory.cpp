#include "platform/win32/webview2/webview2_factory.h"

#include <windows.h>

#include <WebView2.h>
#include <shlwapi.h>

#include <deque>

#include "core/assets/embedded_assets.h"
#include "core/log/log_sink.h"
#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/contract_events.h"
#include "platform/win32/webview2/environment_options.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

using EnvironmentCompleted = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                        ORVEX_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
                                        HRESULT, ICoreWebView2Environment*>;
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

}  // namespace

struct WebView2Factory::Shared {
  LogSink* log = nullptr;
  ComPtr<ICoreWebView2Environment> environment;
  bool environment_failed = false;
  bool environment_requested = false;
  std::wstring browser_arguments;
  // Work that waits for the environment, run in order once it exists.
  std::deque<std::function<void()>> waiting;

  void when_ready(std::function<void()> work) {
    if (environment || environment_failed) {
      work();
      return;
    }
    waiting.push_back(std::move(work));
    if (environment_requested) return;
    environment_requested = true;
    auto* options = EnvironmentOptions::make(browser_arguments);
    auto* completed = EnvironmentCompleted::make([this](HRESULT result, ICoreWebView2Environment* created) {
      if (SUCCEEDED(result) && created != nullptr) {
        environment = ComPtr<ICoreWebView2Environment>::share(created);
      } else {
        environment_failed = true;
      }
      while (!waiting.empty()) {
        auto next = std::move(waiting.front());
        waiting.pop_front();
        next();
      }
      return S_OK;
    });
    // The user data folder defaults to one beside the executable's name
    // under the user's local application data.
    const HRESULT started = CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, options, completed);
    options->Release();
    completed->Release();
    if (FAILED(started)) {
      environment_failed = true;
      while (!waiting.empty()) {
        auto next = std::move(waiting.front());
        waiting.pop_front();
        next();
      }
    }
  }
};

namespace {

class WebView2View final : public WebView {
 public:
  WebView2View(HWND parent, WebViewSettings settings, WebViewEvents events)
      : parent_(parent), settings_(std::move(settings)), events_(std::move(events)) {}

  ~WebView2View() override {
    if (controller_) controller_->Close();
  }
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  void start(const std::shared_ptr<WebView2Factory::Shared>& shared) {
    shared_ = shared;
    std::weak_ptr<bool> alive = alive_;
    shared->when_ready([this, alive] {
      if (alive.expired()) return;
      if (!shared_->environment) {
        failed_ = true;
        return;
      }
      auto* completed =
          ControllerCompleted::make([this, alive](HRESULT result, ICoreWebView2Controller* made) {
            if (alive.expired()) return S_OK;
            if (FAILED(result) || made == nullptr) {
              failed_ = true;
              return S_OK;
            }
            attach(made);
            return S_OK;
          });
      shared_->environment->CreateCoreWebView2Controller(parent_, completed);
      completed->Release();
    });
  }

  void navigate(const std::string& url) override {
    last_url_ = url;
    if (!webview_ || !script_registered_) {
      pending_url_ = url;
      return;
    }
    webview_->Navigate(widen(url).c_str());
  }

  void evaluate_script(const std::string& script) override {
    // Before the first document commits the runtime would run it in the
    // empty initial document, and it would be lost with that.
    if (!webview_ || !first_commit_seen_) {
      pending_scripts_.push_back(script);
      return;
    }
    // Fire and forget: the completion handler only ends the call.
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
    controller_->get_CoreWebView2(webview_.put());
    GetClientRect(parent_, &client_);
    controller_->put_Bounds(client_);

    // The colour before the page's first paint.
    ComPtr<ICoreWebView2Controller2> controller2;
    if (SUCCEEDED(controller_->QueryInterface(ORVEX_IID(ICoreWebView2Controller2),
                                              reinterpret_cast<void**>(controller2.put())))) {
      const auto& colour = settings_.background;
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{colour.a, colour.r, colour.g, colour.b});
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
      if (alive.expired()) return;
      recover(what, view_lost);
    };
    register_contract_events(webview_.get(), hooks);

    // The built-in pages, served from memory under our own host.
    const std::wstring filter = widen("https://" + std::string(kHost) + "/*");
    webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    auto* requested = ResourceRequested::make(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); });
    webview_->add_WebResourceRequested(requested, &token);
    requested->Release();

    auto* got_focus = FocusChanged::make([this](ICoreWebView2Controller*, IUnknown*) {
      if (events_.on_focus_changed) events_.on_focus_changed(true);
      return S_OK;
    });
    controller_->add_GotFocus(got_focus, &token);
    got_focus->Release();
    auto* lost_focus = FocusChanged::make([this](ICoreWebView2Controller*, IUnknown*) {
      if (events_.on_focus_changed) events_.on_focus_changed(false);
      return S_OK;
    });
    controller_->add_LostFocus(lost_focus, &token);
    lost_focus->Release();

    if (focus_wanted_ && GetFocus() == parent_)
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

    // The first navigation waits until the init script is registered, so
    // that the first document already gets it.
    if (!settings_.init_script) {
      script_registered();
      return;
    }
    auto* added = ScriptAdded::make([this, alive](HRESULT, LPCWSTR) {
      if (!alive.expired()) script_registered();
      return S_OK;
    });
    const HRESULT adding = webview_->AddScriptToExecuteOnDocumentCreated(
        top_document_script(*settings_.init_script).c_str(), added);
    added->Release();
    if (FAILED(adding)) script_registered();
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
  // browser process takes the whole web view: build a new one in the same
  // window and load the last page there.
  void recover(const std::string& what, bool view_lost) {
    if (shared_->log != nullptr) {
      shared_->log->log_line(tag::kWebView,
                             settings_.label + ": " + what +
                                 (view_lost ? ", building the web view again" : ", reloading the page"));
    }
    if (!view_lost) {
      if (webview_) webview_->Reload();
      return;
    }
    if (controller_) controller_->Close();
    controller_.reset();
    webview_.reset();
    script_registered_ = false;
    first_commit_seen_ = false;
    shared_->environment.reset();
    shared_->environment_requested = false;
    if (!last_url_.empty()) pending_url_ = last_url_;
    start(shared_);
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
  std::shared_ptr<WebView2Factory::Shared> shared_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  RECT client_{};
  bool failed_ = false;
  bool script_registered_ = false;
  bool first_commit_seen_ = false;
  bool focus_wanted_ = false;
  std::string last_url_;
  std::optional<std::string> pending_url_;
  std::vector<std::string> pending_scripts_;
  // Handlers that outlive the view find out through this.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

WebView2Factory::WebView2Factory() : shared_(std::make_shared<Shared>()) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

WebView2Factory::~WebView2Factory() = default;

void WebView2Factory::set_log(LogSink& log) {
  shared_->log = &log;
}

std::unique_ptr<WebView> WebView2Factory::create(HWND parent, const WebViewSettings& settings,
                                                 WebViewEvents events, std::string& error) {
  if (shared_->environment_failed) {
    error = "the WebView2 runtime cannot be started";
    return nullptr;
  }
  // Every window of a process gets the same arguments: the first window's.
  if (!shared_->environment_requested) shared_->browser_arguments = widen(settings.browser_arguments);
  auto view = std::make_unique<WebView2View>(parent, settings, std::move(events));
  view->start(shared_);
  return view;
}

BuiltinOrigin WebView2Factory::builtin_origin() const {
  return {"https", kHost};
}

}  // namespace orvex::win32
