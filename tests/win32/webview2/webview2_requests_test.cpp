// Requests for resources under WebView2: first the runtime double against
// the documented WebResourceRequested behaviour (a web view of its own, on
// the SDK's interfaces), then the shell's windows doing what a hostile page
// would do: reaching the services on this machine from the sign-in window
// and the overlay, from their documents, frames and workers. And the
// reputation checking each window asks for.
#include <windows.h>

#include <WebView2.h>
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/assets/embedded_assets.h"
#include "core/log/log_sink.h"
#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_factory.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_shell.h"
#include "tests/support/recording_log.h"
#include "tests/win32/test_support.h"
#include "tests/win32/webview2/runtime_double.h"

namespace orvex::win32 {
namespace {

using testing::DoubleRequest;
using testing::RequestOutcome;
using testing::RuntimeDouble;
using Fate = RequestOutcome::Fate;

using EnvironmentCompleted = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                        ORVEX_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
                                        HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                       ORVEX_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
                                       HRESULT, ICoreWebView2Controller*>;
using ResourceRequested = ComHandler<ICoreWebView2WebResourceRequestedEventHandler,
                                     ORVEX_IID(ICoreWebView2WebResourceRequestedEventHandler), ICoreWebView2*,
                                     ICoreWebView2WebResourceRequestedEventArgs*>;

constexpr auto kDocument = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
constexpr auto kSharedWorker = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
constexpr auto kServiceWorker = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER;
constexpr auto kAllSources = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL;

std::string fate_of(const RequestOutcome& outcome) {
  switch (outcome.fate) {
    case Fate::kPending:
      return "pending";
    case Fate::kNetwork:
      return "network";
    case Fate::kAnswered:
      return std::to_string(outcome.status);
  }
  return "?";
}

const char* source_name(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source) {
  if (source == kSharedWorker) return "shared worker";
  if (source == kServiceWorker) return "service worker";
  return "document";
}

// --- the double on its own --------------------------------------------------

// A bare web view of the double in a window of its own, with what its
// WebResourceRequested handler saw.
class BareWebView {
 public:
  explicit BareWebView(RuntimeDouble& runtime, ICoreWebView2Environment* shared = nullptr)
      : runtime_(runtime) {
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (shared != nullptr) {
      environment_ = ComPtr<ICoreWebView2Environment>::share(shared);
    } else {
      auto* made = EnvironmentCompleted::make([this](HRESULT result, ICoreWebView2Environment* environment) {
        if (SUCCEEDED(result)) environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
        return S_OK;
      });
      runtime.runtime().create_environment(nullptr, widen(folder_.file("WebView")).c_str(), nullptr, made);
      made->Release();
      testing::pump_until([this] { return static_cast<bool>(environment_); });
    }
    if (!environment_) return;
    auto* created = ControllerCompleted::make([this](HRESULT result, ICoreWebView2Controller* controller) {
      if (SUCCEEDED(result)) controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
      return S_OK;
    });
    environment_->CreateCoreWebView2Controller(window_, created);
    created->Release();
    testing::pump_until([this] { return static_cast<bool>(controller_); });
    if (controller_) controller_->get_CoreWebView2(webview_.put());
  }
  ~BareWebView() {
    if (controller_) controller_->Close();
    DestroyWindow(window_);
  }

  bool ready() const { return static_cast<bool>(webview_); }
  ICoreWebView2* webview() { return webview_.get(); }
  ICoreWebView2Environment* environment() { return environment_.get(); }

  // The handler: notes the URI and source kind it was given, then does what
  // `answer` says with the args.
  void listen(std::function<void(ICoreWebView2WebResourceRequestedEventArgs*)> answer = {}) {
    auto* handler = ResourceRequested::make(
        [this, answer = std::move(answer)](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
          ComPtr<ICoreWebView2WebResourceRequest> request;
          LPWSTR uri = nullptr;
          if (SUCCEEDED(args->get_Request(request.put())) && SUCCEEDED(request->get_Uri(&uri))) {
            seen.push_back(narrow(uri));
            CoTaskMemFree(uri);
          }
          if (answer) answer(args);
          return S_OK;
        });
    EventRegistrationToken token{};
    webview_->add_WebResourceRequested(handler, &token);
    handler->Release();
  }

  const RequestOutcome& request(
      const std::string& url, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source = kDocument,
      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
      bool foreign_frame = false) {
    const int id = runtime_.page_requests(window_, DoubleRequest{url, context, source, foreign_frame});
    testing::pump_until([&] { return runtime_.outcome(id).fate != Fate::kPending; });
    return runtime_.outcome(id);
  }
  int request_later(const std::string& url) { return runtime_.page_requests(window_, DoubleRequest{url}); }

  std::vector<std::string> seen;

 private:
  RuntimeDouble& runtime_;
  testing::TempFolder folder_;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
};

ComPtr<ICoreWebView2_22> level22(ICoreWebView2* webview) {
  ComPtr<ICoreWebView2_22> found;
  if (FAILED(webview->QueryInterface(ORVEX_IID(ICoreWebView2_22), reinterpret_cast<void**>(found.put()))))
    found.reset();
  return found;
}

// A response of the environment's making, with `body` as its content.
ComPtr<ICoreWebView2WebResourceResponse> response(ICoreWebView2Environment* environment, int status,
                                                  const std::string& body) {
  ComPtr<IStream> content = ComPtr<IStream>::adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> made;
  environment->CreateWebResourceResponse(content.get(), status, L"Reason", L"Content-Type: text/plain",
                                         made.put());
  return made;
}

class RuntimeDoubleRequests : public ::testing::Test {
 protected:
  RuntimeDouble runtime_{"http://127.0.0.1:3030/framed"};
};

// "At least one filter must be added for the event to be raised": a
// handler alone hears nothing, and the request goes to the network.
TEST_F(RuntimeDoubleRequests, NoFilterNoEventAndTheRequestGoesToTheNetwork) {
  BareWebView view(runtime_);
  ASSERT_TRUE(view.ready());
  view.listen();
  const RequestOutcome& outcome = view.request("http://127.0.0.1:3030/api");
  EXPECT_EQ(fate_of(outcome), "network");
  EXPECT_EQ(outcome.asked, 0);
  EXPECT_TRUE(view.seen.empty());
}

// The event is raised for http, https and file addresses only: a WebSocket
// goes to the network whatever the filters say.
TEST_F(RuntimeDoubleRequests, OnlyHttpHttpsAndFileRequestsAreRaised) {
  BareWebView view(runtime_);
  ASSERT_TRUE(view.ready());
  view.webview()->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view.listen();
  for (const auto& url : {"http://127.0.0.1:3030/", "https://contoso.com/", "file:///C:/a.txt"})
    EXPECT_EQ(view.request(url).asked, 1) << url;
  for (const auto& url : {"ws://127.0.0.1:3030/socket", "wss://contoso.com/socket"}) {
    const RequestOutcome& outcome = view.request(url, kDocument, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET);
    EXPECT_EQ(outcome.asked, 0) << url;
    EXPECT_EQ(fate_of(outcome), "network") << url;
  }
}

// The documented wildcard table: `*` is any run of characters, the whole
// URI must match, the URI is normalised and loses its fragment first; `?`
// is one character unless escaped; an empty filter matches nothing.
TEST_F(RuntimeDoubleRequests, TheUriFilterIsTheDocumentedGlobOverTheNormalisedUri) {
  struct Case {
    const wchar_t* filter;
    std::string uri;
    bool raised;
  };
  const std::vector<Case> cases = {
      {L"*", "https://contoso.com/a/b/c", true},
      {L"*://contoso.com/*", "https://contoso.com/a/b/c", true},
      {L"*://contoso.com/*", "https://example.com/?https://contoso.com/", true},
      {L"example", "https://contoso.com/example", false},
      {L"*example", "https://contoso.com/example", true},
      {L"*example", "https://contoso.com/path/?example", true},
      {L"*example", "https://contoso.com/path/?query#example", false},
      {L"*example", "https://example", false},
      {L"*example/", "https://example", true},
      {L"https://contoso.com/a?c", "https://contoso.com/abc", true},
      {L"https://contoso.com/a\\?c", "https://contoso.com/abc", false},
      {L"https://contoso.com/a\\?c", "https://contoso.com/a?c", true},
      {L"*://127.*", "http://0x7f.1:3030/", true},
      {L"", "https://contoso.com/", false},
      {nullptr, "https://contoso.com/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.filter != nullptr ? c.filter : L"(null)") + " " + c.uri);
    BareWebView view(runtime_);
    ASSERT_TRUE(view.ready());
    ASSERT_EQ(view.webview()->AddWebResourceRequestedFilter(c.filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              S_OK);
    view.listen();
    const RequestOutcome& outcome = view.request(c.uri);
    EXPECT_EQ(outcome.asked, c.raised ? 1 : 0);
    EXPECT_EQ(view.seen.size(), c.raised ? 1u : 0u);
    EXPECT_EQ(fate_of(outcome), "network") << "nobody answered";
  }
}

// The handler gets the normalised URI, without its fragment.
TEST_F(RuntimeDoubleRequests, TheHandlerSeesTheNormalisedUri) {
  BareWebView view(runtime_);
  ASSERT_TRUE(view.ready());
  view.webview()->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view.listen();
  view.request("HTTP://LOCALHOST:80/a/../b#part");
  view.request("http://2130706433:3030");
  EXPECT_EQ(view.seen, (std::vector<std::string>{"http://localhost/b", "http://127.0.0.1:3030/"}));
}

// A filter's resource context must be the request's, unless it is ALL.
TEST_F(RuntimeDoubleRequests, AFilterForAnotherResourceContextRaisesNothing) {
  BareWebView view(runtime_);
  ASSERT_TRUE(view.ready());
  view.webview()->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);
  view.listen();
  EXPECT_EQ(
      view.request("https://contoso.com/a.png", kDocument, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH).asked, 0);
  EXPECT_EQ(
      view.request("https://contoso.com/a.png", kDocument, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE).asked, 1);
}

// The response the handler puts is what the request completes with.
TEST_F(RuntimeDoubleRequests, TheResponseTheHandlerPutsDecides) {
  BareWebView view(runtime_);
  ASSERT_TRUE(view.ready());
  view.webview()->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view.listen([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    args->put_Response(response(view.environment(), 418, "teapot").get());
  });
  const RequestOutcome& outcome = view.request("https://contoso.com/");
  EXPECT_EQ(fate_of(outcome), "418");
  EXPECT_EQ(outcome.body, "teapot");
  EXPECT_EQ(outcome.headers, "Content-Type: text/plain");
}

// A handler that defers holds the request until it completes the deferral;
// the response set by then decides.
TEST_F(RuntimeDoubleRequests, ADeferredRequestWaitsForItsDeferral) {
  BareWebView view(runtime_);
  ASSERT_TRUE(view.ready());
  view.webview()->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> held;
  ComPtr<ICoreWebView2Deferral> deferral;
  view.listen([&](ICoreWebView2WebResourceRequestedEventArgs* args) {
    held = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args);
    args->GetDeferral(deferral.put());
  });
  const int id = view.request_later("https://contoso.com/");
  ASSERT_TRUE(testing::pump_until([&] { return static_cast<bool>(deferral); }));
  testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(fate_of(runtime_.outcome(id)), "pending");
  held->put_Response(response(view.environment(), 204, "").get());
  EXPECT_EQ(deferral->Complete(), S_OK);
  EXPECT_TRUE(testing::pump_until([&] { return runtime_.outcome(id).fate != Fate::kPending; }));
  EXPECT_EQ(fate_of(runtime_.outcome(id)), "204");
  EXPECT_NE(deferral->Complete(), S_OK) << "a deferral completes once";
}

// Without ICoreWebView2_22 a filter sees the documents' own requests only:
// none of a worker's, none of a frame from another origin. With it, a
// filter names the sources it sees, and none at all is refused.
TEST_F(RuntimeDoubleRequests, TheSourcesAFilterSeesDependOnTheRuntime) {
  runtime_.set_webview_level(4);
  {
    BareWebView view(runtime_);
    ASSERT_TRUE(view.ready());
    EXPECT_FALSE(level22(view.webview()));
    view.webview()->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view.listen();
    EXPECT_EQ(view.request("https://contoso.com/", kDocument).asked, 1);
    EXPECT_EQ(
        view.request("https://contoso.com/", kDocument, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, true).asked,
        0);
    EXPECT_EQ(view.request("https://contoso.com/", kSharedWorker).asked, 0);
    EXPECT_EQ(view.request("https://contoso.com/", kServiceWorker).asked, 0);
  }
  runtime_.set_webview_level(22);
  BareWebView view(runtime_);
  ASSERT_TRUE(view.ready());
  auto webview22 = level22(view.webview());
  ASSERT_TRUE(webview22);
  EXPECT_EQ(
      webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
          L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE),
      E_INVALIDARG);
  webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                                                 kServiceWorker);
  view.listen();
  EXPECT_EQ(view.request("https://contoso.com/", kDocument).asked, 0);
  EXPECT_EQ(view.request("https://contoso.com/", kSharedWorker).asked, 0);
  EXPECT_EQ(view.request("https://contoso.com/", kServiceWorker).asked, 1);
  webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                                                 kDocument);
  EXPECT_EQ(
      view.request("https://contoso.com/", kDocument, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, true).asked,
      1);
}

// A worker belongs to no one web view: its request is raised on every web
// view of the environment whose filters take it, until one answers.
TEST_F(RuntimeDoubleRequests, AWorkersRequestIsRaisedOnEveryWebViewOfTheEnvironment) {
  runtime_.set_webview_level(22);
  BareWebView first(runtime_);
  ASSERT_TRUE(first.ready());
  BareWebView second(runtime_, first.environment());
  ASSERT_TRUE(second.ready());
  for (BareWebView* view : {&first, &second}) {
    level22(view->webview())
        ->AddWebResourceRequestedFilterWithRequestSourceKinds(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                                              kAllSources);
    view->listen();
  }
  EXPECT_EQ(first.request("https://contoso.com/doc", kDocument).asked, 1);
  const RequestOutcome& outcome = first.request("https://contoso.com/worker", kSharedWorker);
  EXPECT_EQ(outcome.asked, 2);
  EXPECT_EQ(fate_of(outcome), "network");
  EXPECT_EQ(first.seen, (std::vector<std::string>{"https://contoso.com/doc", "https://contoso.com/worker"}));
  EXPECT_EQ(second.seen, (std::vector<std::string>{"https://contoso.com/worker"}));
}

// --- the shell's windows ------------------------------------------------------

constexpr std::uint16_t kBackendPort = 3030;
constexpr char kBackendPage[] = "http://127.0.0.1:3030/";

using test::RecordingLog;

// One run of the shell with the windows' loopback and reputation options as
// the core gives them (the kiosk: the runtime's own rule for loopback and
// no reputation checks; the sign-in window: no loopback at all; the
// overlay: the backend's port only; both with reputation checks).
class ShellRequests : public ::testing::Test {
 protected:
  ShellRequests() {
    webviews_.set_log(log_);
    shell_.set_page_load_handler([this](const std::string& label, const std::string&, PageLoadEvent event) {
      if (event == PageLoadEvent::kStarted) started_.push_back(label);
    });
  }
  ~ShellRequests() override {
    for (const char* label : {"twitch-login", "spotlight", "main"})
      if (auto window = shell_.find_window(label)) window->close();
    testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  HWND open(const std::string& label) {
    WindowOptions options;
    options.label = label;
    options.title = label;
    options.inner_size = LogicalSize{480, 270};
    options.on_navigation = [](const NavigationRequest&) { return NavigationDecision::kAllow; };
    options.browser_arguments = "--same";
    if (label == "main") {
      options.content = std::string(kBackendPage);
      options.may_reach_loopback = [](const std::string& url) { return url.rfind(kBackendPage, 0) == 0; };
      options.reputation_checking = false;
    } else if (label == "twitch-login") {
      options.content = std::string("https://www.twitch.tv/login");
      options.loopback_ports = std::vector<std::uint16_t>{};
      options.reputation_checking = true;
    } else {
      options.content = std::string(kBackendPage) + "spotlight";
      options.loopback_ports = std::vector<std::uint16_t>{kBackendPort};
      options.reputation_checking = true;
    }
    auto created = shell_.create_window(options);
    EXPECT_TRUE(created.window) << created.error;
    if (!created.window) return nullptr;
    EXPECT_TRUE(testing::pump_until(
        [&] { return std::find(started_.begin(), started_.end(), label) != started_.end(); },
        std::chrono::seconds(10)))
        << label << " never started its page";
    return reinterpret_cast<HWND>(*created.window->native_handle());
  }
  void close(const std::string& label) {
    if (auto window = shell_.find_window(label)) window->close();
    testing::pump_until([&] { return runtime_.idle() && !shell_.find_window(label); });
  }

  RequestOutcome request(HWND window, const std::string& url,
                         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source = kDocument,
                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
                         bool foreign_frame = false) {
    const int id = runtime_.page_requests(window, DoubleRequest{url, context, source, foreign_frame});
    testing::pump_until([&] { return runtime_.outcome(id).fate != Fate::kPending; });
    return runtime_.outcome(id);
  }

  testing::TempFolder folder_;
  RecordingLog log_;
  RuntimeDouble runtime_{"http://127.0.0.1:3030/framed"};
  WebView2Factory webviews_{folder_.file("WebView"),
                            [this](const std::string& reason, bool) { failures_.push_back(reason); },
                            runtime_.runtime()};
  Win32WindowShell shell_{webviews_};
  std::vector<std::string> started_;
  std::vector<std::string> failures_;
};

// Every way a page writes an address on this machine, and the ways the
// runtime may carry it (a fetch, an image, a script, a frame's document).
const std::vector<std::string> kLoopbackAddresses = {
    "http://127.0.0.1:3030/api/state",  // the backend itself
    "http://127.0.0.1:9/",
    "https://127.0.0.1:3030/",
    "http://127.8.9.10:8080/",
    "http://127.1:3030/",
    "http://2130706433:3030/",
    "http://0x7f000001/",
    "http://localhost:3030/",
    "http://LOCALHOST./",
    "https://orvex.localhost/index.html",
    "http://anything.localhost:5000/",
    "http://[::1]:3030/",
    "http://[0:0:0:0:0:0:0:1]/",
    "http://[::ffff:127.0.0.1]:3030/",
    "http://[::]:3030/",
    "http://0.0.0.0:3030/",
    "http://0:3030/",
    "http://user:secret@127.0.0.1:3030/",
    "http://127.0.0.1:3030/#fragment",
};

const std::vector<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> kContexts = {
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT};

// The runtime the shell meets: before 1.0.2365 (no ICoreWebView2_22) or after.
class SignInLoopback : public ShellRequests, public ::testing::WithParamInterface<int> {};

// A page in the sign-in window reaches nothing on this machine, however it
// writes the address and whatever asks for it. Addresses elsewhere go to
// the network.
TEST_P(SignInLoopback, EveryLoopbackRequestOfTheSignInWindowIsRefused) {
  runtime_.set_webview_level(GetParam());
  open("main");
  HWND sign_in = open("twitch-login");
  ASSERT_NE(sign_in, nullptr);
  for (const auto& url : kLoopbackAddresses) {
    for (const auto context : kContexts) {
      const RequestOutcome outcome = request(sign_in, url, kDocument, context);
      EXPECT_EQ(fate_of(outcome), "403") << url << " context " << context;
    }
  }
  EXPECT_EQ(fate_of(request(sign_in, "https://www.twitch.tv/api")), "network");
  EXPECT_EQ(fate_of(request(sign_in, "https://passport.example/?next=http://127.0.0.1:3030/")), "network");
  EXPECT_TRUE(failures_.empty());
}

INSTANTIATE_TEST_SUITE_P(Runtimes, SignInLoopback, ::testing::Values(4, 22),
                         [](const ::testing::TestParamInfo<int>& runtime) {
                           return "ICoreWebView2_" + std::to_string(runtime.param);
                         });

// Where the runtime has ICoreWebView2_22 (a runtime before it raises nothing
// for them), a frame of another origin and the page's shared and service
// workers are held to the same rule.
TEST_F(ShellRequests, TheSignInWindowsFramesAndWorkersAreRefusedToo) {
  runtime_.set_webview_level(22);
  HWND sign_in = open("twitch-login");
  ASSERT_NE(sign_in, nullptr);
  for (const auto& url : kLoopbackAddresses) {
    EXPECT_EQ(fate_of(request(sign_in, url, kDocument, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, true)), "403")
        << url;
    for (const auto source : {kSharedWorker, kServiceWorker})
      EXPECT_EQ(fate_of(request(sign_in, url, source)), "403") << url << " from a " << source_name(source);
  }
  EXPECT_EQ(fate_of(request(sign_in, "https://www.twitch.tv/sw.js", kServiceWorker)), "network");
}

// The overlay's page reaches its backend, at http://127.0.0.1 on the
// backend's port, and nothing else on this machine.
TEST_F(ShellRequests, TheOverlayReachesItsBackendAndNothingElseOnThisMachine) {
  runtime_.set_webview_level(22);
  open("main");
  HWND overlay = open("spotlight");
  ASSERT_NE(overlay, nullptr);
  for (const auto source : {kDocument, kSharedWorker, kServiceWorker}) {
    SCOPED_TRACE(source_name(source));
    EXPECT_EQ(fate_of(request(overlay, "http://127.0.0.1:3030/api/search?q=x", source)), "network");
    EXPECT_EQ(fate_of(request(overlay, "http://127.0.0.1:3030", source)), "network");
    for (const auto& url :
         {"http://127.0.0.1:3031/", "http://127.0.0.1/", "https://127.0.0.1:3030/", "http://localhost:3030/",
          "http://[::1]:3030/", "http://0.0.0.0:3030/", "http://admin@127.0.0.1:3031/"})
      EXPECT_EQ(fate_of(request(overlay, url, source)), "403") << url;
  }
  // The built-in pages are not the overlay's (a worker's request for them
  // may be answered by the kiosk's web view, which serves them to anyone).
  EXPECT_EQ(fate_of(request(overlay, "https://orvex.localhost/index.html")), "403");
  EXPECT_EQ(fate_of(request(overlay, "https://images.example/a.png")), "network");
}

// The kiosk keeps the runtime's own rule for this machine (it shows the
// backend), and its built-in pages are served from memory.
TEST_F(ShellRequests, TheKioskReachesThisMachineAndIsServedItsBuiltInPages) {
  runtime_.set_webview_level(22);
  HWND kiosk = open("main");
  ASSERT_NE(kiosk, nullptr);
  EXPECT_EQ(fate_of(request(kiosk, "http://127.0.0.1:3030/api/state")), "network");
  EXPECT_EQ(fate_of(request(kiosk, "http://127.0.0.1:9/")), "network");
  EXPECT_EQ(fate_of(request(kiosk, "http://localhost:3030/")), "network");

  const auto asset = embedded_asset("/index.html");
  ASSERT_TRUE(asset);
  for (const auto source : {kDocument, kServiceWorker}) {
    const RequestOutcome served = request(kiosk, "https://orvex.localhost/index.html?x=1", source);
    EXPECT_EQ(fate_of(served), "200") << source_name(source);
    EXPECT_EQ(served.body, asset->bytes);
    EXPECT_EQ(served.headers, "Content-Type: " + asset->mime_type);
  }
  EXPECT_EQ(fate_of(request(kiosk, "https://orvex.localhost/index.html#top")), "200");
  EXPECT_EQ(fate_of(request(kiosk, "https://orvex.localhost/missing.js")), "404");
}

// A worker's request cannot be told apart by window (the runtime raises it
// on every web view): while the sign-in window is open, no worker of the
// run reaches this machine; with it closed, the kiosk's worker does again.
TEST_F(ShellRequests, WhileTheSignInWindowIsOpenNoWorkerReachesThisMachine) {
  runtime_.set_webview_level(22);
  HWND kiosk = open("main");
  ASSERT_NE(kiosk, nullptr);
  EXPECT_EQ(fate_of(request(kiosk, "http://127.0.0.1:3030/api", kServiceWorker)), "network");
  open("twitch-login");
  EXPECT_EQ(fate_of(request(kiosk, "http://127.0.0.1:3030/api", kServiceWorker)), "403");
  EXPECT_EQ(fate_of(request(kiosk, "http://127.0.0.1:3030/api", kDocument)), "network")
      << "the kiosk's documents keep their own rule";
  close("twitch-login");
  EXPECT_EQ(fate_of(request(kiosk, "http://127.0.0.1:3030/api", kServiceWorker)), "network");
}

// --- reputation checking ------------------------------------------------------

// The runtime runs SmartScreen for the user-data folder while any web view
// on it requires it: the kiosk alone does not, the sign-in window and the
// overlay do, and with them closed it is off again.
TEST_F(ShellRequests, ReputationCheckingRunsWhileAWindowOfTheInternetIsOpen) {
  HWND kiosk = open("main");
  ASSERT_NE(kiosk, nullptr);
  const std::string folder = folder_.file("WebView");
  EXPECT_EQ(runtime_.settings_of(kiosk).at("IsReputationCheckingRequired"), 0);
  EXPECT_FALSE(runtime_.reputation_checking(folder));
  for (const char* label : {"twitch-login", "spotlight"}) {
    HWND window = open(label);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(runtime_.settings_of(window).at("IsReputationCheckingRequired"), 1) << label;
    EXPECT_TRUE(runtime_.reputation_checking(folder)) << label;
    close(label);
    EXPECT_FALSE(runtime_.reputation_checking(folder)) << label;
  }
  EXPECT_TRUE(failures_.empty());
}

// A runtime older than the setting (1.0.1722) keeps SmartScreen on; one that
// refuses it is logged and the window starts all the same.
TEST_F(ShellRequests, ReputationCheckingTheRuntimeCannotSetIsLoggedNotFatal) {
  runtime_.set_settings_level(7);
  HWND old_kiosk = open("main");
  ASSERT_NE(old_kiosk, nullptr);
  EXPECT_TRUE(runtime_.reputation_checking(folder_.file("WebView")));
  EXPECT_FALSE(log_.has("IsReputationCheckingRequired"));
  close("main");

  runtime_.set_settings_level(9);
  runtime_.refuse_setting("IsReputationCheckingRequired");
  HWND kiosk = open("main");
  ASSERT_NE(kiosk, nullptr);
  EXPECT_TRUE(log_.has("main: IsReputationCheckingRequired could not be set"));
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace orvex::win32
