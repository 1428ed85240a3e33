#include "platform/win32/webview2/contract_events.h"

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

// The navigations of the top document that were allowed, and of those the
// ones that committed (ContentLoading), by the runtime's navigation id.
struct PageLoads {
  std::set<UINT64> allowed;
  std::set<UINT64> committed;
  bool first_commit_seen = false;
};

// The frame a new-window request came from is the top document when the
// runtime says so; a runtime too old to tell counts as a frame.
bool from_top_document(ICoreWebView2NewWindowRequestedEventArgs* args) {
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> args3;
  if (FAILED(args->QueryInterface(ORVEX_IID(ICoreWebView2NewWindowRequestedEventArgs3),
                                  reinterpret_cast<void**>(args3.put()))))
    return false;
  ComPtr<ICoreWebView2FrameInfo> source;
  if (FAILED(args3->get_OriginalSourceFrameInfo(source.put())) || !source) return false;
  ComPtr<ICoreWebView2FrameInfo2> source2;
  if (FAILED(source->QueryInterface(ORVEX_IID(ICoreWebView2FrameInfo2),
                                    reinterpret_cast<void**>(source2.put()))))
    return false;
  COREWEBVIEW2_FRAME_KIND kind = COREWEBVIEW2_FRAME_KIND_UNKNOWN;
  return SUCCEEDED(source2->get_FrameKind(&kind)) && kind == COREWEBVIEW2_FRAME_KIND_MAIN_FRAME;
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
  return widen("if (window.top === window) {\n" + script + "\n}");
}

HRESULT register_contract_events(ICoreWebView2* webview, std::shared_ptr<ContractHooks> hooks) {
  auto loads = std::make_shared<PageLoads>();
  EventRegistrationToken token{};
  HRESULT result = S_OK;
  const auto keep = [&result](HRESULT registered) {
    if (FAILED(registered) && SUCCEEDED(result)) result = registered;
  };

  // The top document's navigations: the decision; a refused one is cancelled.
  auto* starting = NavigationStarting::make(
      [hooks, loads](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Uri(&uri))) return S_OK;
        const std::string url = take(uri);
        UINT64 id = 0;
        args->get_NavigationId(&id);
        NavigationDecision decision = NavigationDecision::kAllow;
        if (hooks->events.on_navigation) decision = hooks->events.on_navigation(url);
        if (decision == NavigationDecision::kRefuse) {
          args->put_Cancel(TRUE);
          loads->allowed.erase(id);
        } else {
          loads->allowed.insert(id);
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
  // first script runs). Only navigations the decision allowed count.
  auto* content =
      ContentLoading::make([hooks, loads](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
        UINT64 id = 0;
        args->get_NavigationId(&id);
        if (loads->allowed.count(id) == 0) return S_OK;
        loads->committed.insert(id);
        LPWSTR source = nullptr;
        sender->get_Source(&source);
        const std::string url = take(source);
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
  // completes the navigations it was told to cancel (IsSuccess false,
  // OPERATION_CANCELED); those committed nothing and report nothing.
  auto* completed = NavigationCompleted::make(
      [hooks, loads](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
        UINT64 id = 0;
        args->get_NavigationId(&id);
        loads->allowed.erase(id);
        if (loads->committed.erase(id) == 0) return S_OK;
        LPWSTR source = nullptr;
        sender->get_Source(&source);
        const std::string url = take(source);
        if (hooks->events.on_page_load) hooks->events.on_page_load(url, PageLoadEvent::kFinished);
        return S_OK;
      });
  keep(webview->add_NavigationCompleted(completed, &token));
  completed->Release();

  // No window of the page's choosing: every request is handled here. The
  // top document's request made during a user gesture goes to the decision.
  auto* new_window =
      NewWindowRequested::make([hooks](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        BOOL gesture = FALSE;
        LPWSTR uri = nullptr;
        if (FAILED(args->get_IsUserInitiated(&gesture)) || !gesture || !from_top_document(args)) return S_OK;
        if (FAILED(args->get_Uri(&uri))) return S_OK;
        const std::string url = take(uri);
        if (hooks->events.on_navigation && !url.empty()) hooks->events.on_navigation(url);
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
