#include "platform/win32/webview2/contract_events.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

using NavigationStarting = ComHandler<ICoreWebView2NavigationStartingEventHandler,
                                      ORVEX_IID(ICoreWebView2NavigationStartingEventHandler), ICoreWebView2*,
                                      ICoreWebView2NavigationStartingEventArgs*>;
using ContentLoading =
    ComHandler<ICoreWebView2ContentLoadingEventHandler, ORVEX_IID(ICoreWebView2ContentLoadingEventHandler),
               ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using NavigationCompleted = ComHandler<ICoreWebView2NavigationCompletedEventHandler,
                                       ORVEX_IID(ICoreWebView2NavigationCompletedEventHandler),
                                       ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using NewWindowRequested = ComHandler<ICoreWebView2NewWindowRequestedEventHandler,
                                      ORVEX_IID(ICoreWebView2NewWindowRequestedEventHandler), ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs*>;
using WebMessageReceived = ComHandler<ICoreWebView2WebMessageReceivedEventHandler,
                                      ORVEX_IID(ICoreWebView2WebMessageReceivedEventHandler), ICoreWebView2*,
                                      ICoreWebView2WebMessageReceivedEventArgs*>;
using LaunchingExternalUriScheme =
    ComHandler<ICoreWebView2LaunchingExternalUriSchemeEventHandler,
               ORVEX_IID(ICoreWebView2LaunchingExternalUriSchemeEventHandler), ICoreWebView2*,
               ICoreWebView2LaunchingExternalUriSchemeEventArgs*>;

// Takes a string the API allocated.
std::string take(LPWSTR text) {
  if (text == nullptr) return {};
  std::string value = narrow(text);
  CoTaskMemFree(text);
  return value;
}

std::string lower_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

// The navigations of the top document that were allowed (with the URL asked
// for), of those the ones that committed a page (ContentLoading) and the ones
// that ended on an error page, by the runtime's navigation id; the committed
// top document and the last input it saw.
struct PageLoads {
  std::map<UINT64, std::string> allowed;
  std::set<UINT64> committed;
  std::set<UINT64> errored;
  bool first_commit_seen = false;
  std::string top_document;
  std::optional<std::chrono::steady_clock::time_point> top_gesture;
};

// A page may act on its user's input for a second; input older than that is
// not what a navigation now comes from.
constexpr auto kGestureLifetime = std::chrono::seconds(1);

bool recent_gesture(const PageLoads& loads) {
  return loads.top_gesture && std::chrono::steady_clock::now() - *loads.top_gesture <= kGestureLifetime;
}

// The committed top document as the runtime names it (its Source follows
// the page's own history changes); none before the first page or on an
// error page.
std::string top_document(ICoreWebView2* sender, const PageLoads& loads) {
  if (loads.top_document.empty()) return {};
  LPWSTR source = nullptr;
  if (FAILED(sender->get_Source(&source))) return {};
  return take(source);
}

// The top document's input watcher: registered for every document and run
// in the top one only (see top_document_script). It keeps its own reference
// to postMessage, taken before any script of the page runs.
constexpr char kInputWatcher[] =
    "(function(){var w=window.chrome&&window.chrome.webview;if(!w)return;var p=w.postMessage.bind(w);"
    "['pointerdown','mousedown','touchstart','keydown'].forEach(function(t){window.addEventListener(t,"
    "function(e){if(e.isTrusted)p('orvex-top-gesture');},true);});})();\n";

// Which document a new-window request came from: the reference fills in
// OriginalSourceFrameInfo's Source (FrameKind only for AssociatedFrameInfos,
// UNKNOWN here), so the request is the top document's when its source is the
// top document's address. A runtime too old to tell counts as a frame.
bool from_top_document(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> args3;
  if (FAILED(args->QueryInterface(ORVEX_IID(ICoreWebView2NewWindowRequestedEventArgs3),
                                  reinterpret_cast<void**>(args3.put()))))
    return false;
  ComPtr<ICoreWebView2FrameInfo> source;
  if (FAILED(args3->get_OriginalSourceFrameInfo(source.put())) || !source) return false;
  LPWSTR source_uri = nullptr;
  if (FAILED(source->get_Source(&source_uri))) return false;
  const std::string from = take(source_uri);
  LPWSTR top_uri = nullptr;
  if (FAILED(sender->get_Source(&top_uri))) return false;
  return !from.empty() && from == take(top_uri);
}

}  // namespace

bool frame_may_navigate(std::string_view url) {
  const std::string scheme = lower_scheme(url);
  return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" || scheme == "blob";
}

std::wstring top_document_script(const std::string& script) {
  // A block, not a function: the script's own var and function declarations
  // stay global as in a script of the page. The line feed ends a trailing
  // line comment.
  return widen("if (window.top === window) {\n" + std::string(kInputWatcher) + script + "\n}");
}

HRESULT register_contract_events(ICoreWebView2* webview, std::shared_ptr<ContractHooks> hooks) {
  auto loads = std::make_shared<PageLoads>();
  EventRegistrationToken token{};
  HRESULT result = S_OK;
  const auto keep = [&result](HRESULT registered) {
    if (FAILED(registered) && SUCCEEDED(result)) result = registered;
  };

  // The top document's navigations: the decision; a refused one is cancelled.
  // It is raised for a frame's navigation of the top document as well
  // (top.location, target=_top): who asked is told by the committed top
  // document and the input that document itself saw, never by the runtime's
  // IsUserInitiated alone, which a tap inside a frame also sets.
  auto* starting = NavigationStarting::make(
      [hooks, loads](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Uri(&uri))) return S_OK;
        NavigationRequest request;
        request.url = take(uri);
        request.top_document_url = top_document(sender, *loads);
        request.top_document_gesture = recent_gesture(*loads);
        BOOL user = FALSE;
        request.user_initiated = SUCCEEDED(args->get_IsUserInitiated(&user)) && user;
        UINT64 id = 0;
        args->get_NavigationId(&id);
        NavigationDecision decision = NavigationDecision::kAllow;
        if (hooks->events.on_navigation) decision = hooks->events.on_navigation(request);
        if (decision == NavigationDecision::kRefuse) {
          args->put_Cancel(TRUE);
          loads->allowed.erase(id);
        } else {
          loads->allowed[id] = request.url;
        }
        return S_OK;
      });
  keep(webview->add_NavigationStarting(starting, &token));
  starting->Release();

  // A frame's navigations never reach the decision: ordinary pages load in
  // the frame, anything else is cancelled there.
  auto* frame_starting =
      NavigationStarting::make([](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Uri(&uri))) {
          args->put_Cancel(TRUE);
          return S_OK;
        }
        if (!frame_may_navigate(take(uri))) args->put_Cancel(TRUE);
        return S_OK;
      });
  keep(webview->add_FrameNavigationStarting(frame_starting, &token));
  frame_starting->Release();

  // "started": the new document committed (ContentLoading comes before its
  // first script runs). Only navigations the decision allowed count. An
  // error page the runtime shows in place of the page is no page: no
  // "started", no scripts held back run in it, and its document is no one's.
  auto* content =
      ContentLoading::make([hooks, loads](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
        UINT64 id = 0;
        args->get_NavigationId(&id);
        BOOL error_page = FALSE;
        if (FAILED(args->get_IsErrorPage(&error_page))) error_page = FALSE;
        if (error_page) {
          loads->top_document.clear();
          loads->top_gesture.reset();
          if (loads->allowed.count(id) != 0) loads->errored.insert(id);
          return S_OK;
        }
        if (loads->allowed.count(id) == 0) return S_OK;
        loads->committed.insert(id);
        LPWSTR source = nullptr;
        sender->get_Source(&source);
        const std::string url = take(source);
        loads->top_document = url;
        loads->top_gesture.reset();
        if (hooks->events.on_page_load) hooks->events.on_page_load(url, PageLoadEvent::kStarted);
        if (!loads->first_commit_seen) {
          loads->first_commit_seen = true;
          if (hooks->first_commit) hooks->first_commit();
        }
        return S_OK;
      });
  keep(webview->add_ContentLoading(content, &token));
  content->Release();

  // "finished": once, for a navigation that committed. The runtime also
  // completes the navigations it was told to cancel and the ones replaced
  // before they committed (IsSuccess false, OPERATION_CANCELED); those
  // committed nothing and report nothing. An allowed one that failed
  // otherwise, or ended on an error page, reports "failed" with the URL
  // asked for.
  auto* completed = NavigationCompleted::make(
      [hooks, loads](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
        UINT64 id = 0;
        args->get_NavigationId(&id);
        const auto asked = loads->allowed.find(id);
        const std::string asked_url = asked != loads->allowed.end() ? asked->second : std::string();
        const bool was_allowed = asked != loads->allowed.end();
        loads->allowed.erase(id);
        const bool errored = loads->errored.erase(id) != 0;
        if (loads->committed.count(id) == 0) {
          BOOL success = TRUE;
          if (FAILED(args->get_IsSuccess(&success))) success = TRUE;
          COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
          args->get_WebErrorStatus(&status);
          const bool failed =
              errored || (!success && status != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
          if (was_allowed && failed && hooks->events.on_page_load)
            hooks->events.on_page_load(asked_url, PageLoadEvent::kFailed);
          return S_OK;
        }
        loads->committed.erase(id);
        LPWSTR source = nullptr;
        sender->get_Source(&source);
        const std::string url = take(source);
        if (hooks->events.on_page_load) hooks->events.on_page_load(url, PageLoadEvent::kFinished);
        return S_OK;
      });
  keep(webview->add_NavigationCompleted(completed, &token));
  completed->Release();

  // The top document's input, from its watcher (see kInputWatcher); a
  // message from any other document is not the top's input.
  auto* message = WebMessageReceived::make(
      [loads](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR text = nullptr;
        if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
        if (take(text) != kTopGestureMessage) return S_OK;
        LPWSTR from = nullptr;
        LPWSTR top = nullptr;
        if (FAILED(args->get_Source(&from)) || FAILED(sender->get_Source(&top))) return S_OK;
        const std::string source = take(from);
        if (!source.empty() && source == take(top) && !loads->top_document.empty())
          loads->top_gesture = std::chrono::steady_clock::now();
        return S_OK;
      });
  keep(webview->add_WebMessageReceived(message, &token));
  message->Release();

  // No window of the page's choosing: every request is handled here. The
  // top document's request made during its user's input goes to the
  // decision.
  auto* new_window = NewWindowRequested::make(
      [hooks, loads](ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        BOOL gesture = FALSE;
        if (FAILED(args->get_IsUserInitiated(&gesture)) || !gesture || !recent_gesture(*loads) ||
            !from_top_document(sender, args))
          return S_OK;
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Uri(&uri))) return S_OK;
        NavigationRequest request;
        request.url = take(uri);
        request.new_window = true;
        request.top_document_url = top_document(sender, *loads);
        request.top_document_gesture = true;
        request.user_initiated = true;
        if (hooks->events.on_navigation && !request.url.empty()) hooks->events.on_navigation(request);
        return S_OK;
      });
  keep(webview->add_NewWindowRequested(new_window, &token));
  new_window->Release();

  // The runtime would offer to start another program for an unknown
  // protocol; hand-offs are the decision's alone.
  ComPtr<ICoreWebView2_18> webview18;
  if (SUCCEEDED(
          webview->QueryInterface(ORVEX_IID(ICoreWebView2_18), reinterpret_cast<void**>(webview18.put())))) {
    auto* external = LaunchingExternalUriScheme::make(
        [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
          args->put_Cancel(TRUE);
          return S_OK;
        });
    keep(webview18->add_LaunchingExternalUriScheme(external, &token));
    external->Release();
  }

  return result;
}

}  // namespace orvex::win32
