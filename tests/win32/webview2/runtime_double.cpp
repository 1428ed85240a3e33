/*
 * Imitates the WebView2 runtime's COM objects for the adapter's tests. RuntimeDouble hands out a
 * WebView2Runtime whose create_environment yields an EnvironmentDouble, which makes
 * ControllerDouble objects, each owning a WebViewDouble. Every asynchronous completion and event
 * is a task queued in RuntimeDouble and run one per message on a message-only window, so a test
 * must pump this thread's messages before anything arrives. Browser processes are tracked per user
 * data folder, and attach, detach, linger and die as controllers come and go. Tests drive page
 * activity through the page_* methods, which act on the newest web view, and read back settings,
 * documents and request outcomes.
 */
#include "tests/win32/webview2/runtime_double.h"

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "core/url/url.h"
#include "platform/win32/webview2/webview2_iids.h"
#include "platform/win32/win32_text.h"
#include "webview2_unmodelled.h"

namespace orvex::win32::testing {
namespace {

// Window class of the message-only window whose procedure runs the queued tasks and timers.
constexpr wchar_t kQueueClass[] = L"OrvexWebView2DoubleQueue";
// Window class of page windows: the controller's child window and the popups open() makes.
// page_window finds a page by this class.
constexpr wchar_t kPageClass[] = L"OrvexWebView2DoublePage";
// Posted once for each queued task; each delivery runs at most one task, the oldest.
constexpr UINT kRunTask = WM_APP + 17;

// Returns a CoTaskMemAlloc copy of the text as UTF-16, which the getters hand to a caller who
// frees it. The copy is null if the allocation fails, and the getters then return E_OUTOFMEMORY.
LPWSTR allocated(const std::string& text) {
  const std::wstring wide = widen(text);
  // Counts the terminator. For "ab" this is 3 wide characters, 6 bytes, and memcpy copies the
  // terminating NUL along with the text.
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) memcpy(copy, wide.c_str(), bytes);
  return copy;
}

// Reference counting and QueryInterface for an object that answers for the
// interfaces listed (its own and the ones it derives from).
template <typename Base>
class Com : public Base {
 public:
  // Returns the new count; the atomic counter lets references be taken from any thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Deletes the object when the last reference goes and returns the count that is left, 0 in that
  // case.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Accepts IUnknown and every IID the derived class answers for. The out pointer is cleared
  // first, so a refused interface leaves it null. A success adds a reference that the caller owns.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !answers(iid)) return E_NOINTERFACE;
    *object = static_cast<Base*>(this);
    AddRef();
    return S_OK;
  }

 protected:
  // Protected so that only Release, at a count of zero, destroys an object.
  virtual ~Com() = default;
  virtual bool answers(REFIID iid) const = 0;
  // Linear search through the listed IIDs.
  static bool any_of(REFIID iid, std::initializer_list<const IID*> iids) {
    for (const IID* known : iids)
      if (IsEqualIID(iid, *known)) return true;
    return false;
  }

 private:
  // Starts at 1: whoever calls new holds the first reference. That is why new objects are wrapped
  // with adopt, and why a `new X` written straight into an out parameter gives that reference to
  // the caller.
  std::atomic<ULONG> references_{1};
};

// Wraps an object just made with new, whose count of 1 from Com becomes the pointer's reference.
// share is used instead where the object is already held elsewhere.
template <typename T>
ComPtr<T> adopt(T* made) {
  return ComPtr<T>::adopt(made);
}

// Handlers of one event, in the order they were added.
template <typename Handler>
class Handlers {
 public:
  // A null handler or token gives E_POINTER. The token is the handler's 1-based position, so the
  // third handler added gets the value 3. Handlers are kept until the Handlers object dies.
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    list_.push_back(ComPtr<Handler>::share(handler));
    token->value = static_cast<INT64>(list_.size());
    return S_OK;
  }
  template <typename Sender, typename Args>
  void raise(Sender* sender, Args* args) {
    // Iterates over a copy, so a handler that registers another handler during the raise does not
    // disturb the loop. A handler added that way is first called on the next raise.
    const auto copy = list_;
    // Whatever the handlers return is ignored; the args object carries their answer back to the
    // caller of raise.
    for (const auto& handler : copy) handler->Invoke(sender, args);
  }

 private:
  std::vector<ComPtr<Handler>> list_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationstartingeventargs
// Cancel leaves the current page intact; the same args type serves
// FrameNavigationStarting.
class NavigationStartingArgs final : public Com<UnmodelledICoreWebView2NavigationStartingEventArgs> {
 public:
  // Serves both NavigationStarting and FrameNavigationStarting; the id comes from the web view's
  // navigations_ counter.
  NavigationStartingArgs(std::string uri, UINT64 id, bool gesture)
      : uri_(std::move(uri)), id_(id), gesture_(gesture) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    // Each call hands out a fresh copy that the caller must free.
    return (*uri = allocated(uri_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* gesture) override {
    *gesture = gesture_;
    return S_OK;
  }
  // No navigation of this double is ever a redirect.
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override {
    *redirected = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  // Read by the web view after the handlers have run, to decide whether the navigation goes on.
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2NavigationStartingEventArgs)});
  }
  std::string uri_;
  UINT64 id_;
  BOOL gesture_;
  BOOL cancel_ = FALSE;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2contentloadingeventargs
// IsErrorPage: the document is the runtime's error page shown in place of
// the page that did not come.
class ContentLoadingArgs final : public Com<UnmodelledICoreWebView2ContentLoadingEventArgs> {
 public:
  // error_page is true for an address the runtime treats as unreachable; such a navigation gets no
  // page scripts.
  ContentLoadingArgs(UINT64 id, bool error_page) : id_(id), error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error) override {
    *error = error_page_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2ContentLoadingEventArgs)});
  }
  UINT64 id_;
  BOOL error_page_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2navigationcompletedeventargs
// IsSuccess is FALSE for a navigation the app cancelled, with
// COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED (the NavigationStarting
// page's get_Cancel: "A cancelled navigation will fire a NavigationCompleted
// event"); for a page that did not come, with the network's status (a
// refused connection: CANNOT_CONNECT).
class NavigationCompletedArgs final : public Com<UnmodelledICoreWebView2NavigationCompletedEventArgs> {
 public:
  // Success is derived from the status: UNKNOWN means success, and any other status means failure.
  // OPERATION_CANCELED, for example, gives IsSuccess FALSE with that status.
  NavigationCompletedArgs(UINT64 id, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : id_(id), success_(status == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    *success = success_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2NavigationCompletedEventArgs)});
  }
  UINT64 id_;
  BOOL success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2frameinfo2
// "FrameKind will only be populated when obtained calling
// CoreWebView2ProcessExtendedInfo.AssociatedFrameInfos": elsewhere (the
// OriginalSourceFrameInfo of a new-window request) it is the default,
// UNKNOWN, and FrameId 0. Source is the frame's document's address.
class FrameInfo final : public Com<UnmodelledICoreWebView2FrameInfo2> {
 public:
  explicit FrameInfo(std::string source) : source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
    // Frames of this double have no name; the getter returns an allocated empty string.
    return (*name = allocated("")) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return (*source = allocated(source_)) ? S_OK : E_OUTOFMEMORY;
  }
  // FrameKind and FrameId keep these defaults for every FrameInfo made here, since all of them
  // describe the source of a new-window request.
  HRESULT STDMETHODCALLTYPE get_FrameKind(COREWEBVIEW2_FRAME_KIND* kind) override {
    *kind = COREWEBVIEW2_FRAME_KIND_UNKNOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* id) override {
    *id = 0;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override {
    // Answers both levels, so the adapter can query FrameInfo2 from the ICoreWebView2FrameInfo the
    // args hand out.
    return any_of(iid, {&ORVEX_IID(ICoreWebView2FrameInfo), &ORVEX_IID(ICoreWebView2FrameInfo2)});
  }
  std::string source_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2webmessagereceivedeventargs
// A string the top document posted (chrome.webview.postMessage); Source is
// the posting document's address.
class WebMessageArgs final : public Com<UnmodelledICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::string source, std::string message)
      : source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return (*source = allocated(source_)) ? S_OK : E_OUTOFMEMORY;
  }
  // Builds a JSON string literal, escaping only quotes and backslashes. The message a"b, for
  // example, becomes "a\"b" with the outer quotes.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    std::string quoted = "\"";
    for (char c : message_) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return (*json = allocated(quoted + "\"")) ? S_OK : E_OUTOFMEMORY;
  }
  // The raw text without JSON quoting. Since every message here is a string, this call succeeds
  // whenever the allocation does.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    return (*message = allocated(message_)) ? S_OK : E_OUTOFMEMORY;
  }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2WebMessageReceivedEventArgs)});
  }
  std::string source_;
  std::string message_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2newwindowrequestedeventargs
// Not Handled and no NewWindow: the runtime opens a popup the app cannot
// govern; Handled: nothing opens. IsUserInitiated only for a gesture.
class NewWindowArgs final : public Com<UnmodelledICoreWebView2NewWindowRequestedEventArgs3> {
 public:
  // source is the FrameInfo of the document that asked for the window; it may be null, and
  // get_OriginalSourceFrameInfo passes that on.
  NewWindowArgs(std::string uri, bool gesture, ComPtr<ICoreWebView2FrameInfo> source)
      : uri_(std::move(uri)), gesture_(gesture), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return (*uri = allocated(uri_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* gesture) override {
    *gesture = gesture_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
    return (*name = allocated("")) ? S_OK : E_OUTOFMEMORY;
  }
  // Adds a reference for the caller. A null source comes back as null with S_OK.
  HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** source) override {
    *source = source_.get();
    if (*source != nullptr) (*source)->AddRef();
    return S_OK;
  }
  // Read after the handlers have run: a handled request opens no popup.
  bool handled() const { return handled_ != FALSE; }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2NewWindowRequestedEventArgs),
                        &ORVEX_IID(ICoreWebView2NewWindowRequestedEventArgs2),
                        &ORVEX_IID(ICoreWebView2NewWindowRequestedEventArgs3)});
  }
  std::string uri_;
  BOOL gesture_;
  BOOL handled_ = FALSE;
  ComPtr<ICoreWebView2FrameInfo> source_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings
// (and ICoreWebView2Settings2 to 9): every boolean setting the kiosk cares
// about, recorded in the web view's table, with the documented defaults.
// It answers the interfaces up to the runtime's level only: a runtime older
// than a setting has no interface for it.
using SettingsTable = std::map<std::string, int>;

// The values a new web view starts with. Each WebViewDouble gets its own copy through settings_,
// so settings made in one web view never show in another.
SettingsTable default_settings() {
  return {{"AreDevToolsEnabled", TRUE},
          {"AreDefaultContextMenusEnabled", TRUE},
          {"IsZoomControlEnabled", TRUE},
          {"IsStatusBarEnabled", TRUE},
          {"AreDefaultScriptDialogsEnabled", TRUE},
          {"IsScriptEnabled", TRUE},
          {"IsWebMessageEnabled", TRUE},
          {"AreHostObjectsAllowed", TRUE},
          {"IsBuiltInErrorPageEnabled", TRUE},
          {"AreBrowserAcceleratorKeysEnabled", TRUE},
          {"IsPasswordAutosaveEnabled", FALSE},
          {"IsGeneralAutofillEnabled", TRUE},
          {"IsPinchZoomEnabled", TRUE},
          {"IsSwipeNavigationEnabled", TRUE},
          {"IsReputationCheckingRequired", TRUE},
          {"IsNonClientRegionSupportEnabled", FALSE}};
}

// Expands to the put_/get_ pair of one property, keyed in the table by the stringized name.
// ORVEX_DOUBLE_SETTING(IsScriptEnabled), for example, makes put_IsScriptEnabled write the
// "IsScriptEnabled" entry.
#define ORVEX_DOUBLE_SETTING(Name)                             \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    return put(#Name, value);                                  \
  }                                                            \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    return get(#Name, value);                                  \
  }

class Settings final : public Com<UnmodelledICoreWebView2Settings9> {
 public:
  // Shares the web view's table through the shared_ptr. Every Settings object that get_Settings
  // hands out writes the same entries, and RuntimeDouble::settings() reads them back.
  Settings(RuntimeDouble& runtime, std::shared_ptr<SettingsTable> table) : runtime_(runtime), table_(table) {}
  ORVEX_DOUBLE_SETTING(AreDevToolsEnabled)
  ORVEX_DOUBLE_SETTING(AreDefaultContextMenusEnabled)
  ORVEX_DOUBLE_SETTING(IsZoomControlEnabled)
  ORVEX_DOUBLE_SETTING(IsStatusBarEnabled)
  ORVEX_DOUBLE_SETTING(AreDefaultScriptDialogsEnabled)
  ORVEX_DOUBLE_SETTING(IsScriptEnabled)
  ORVEX_DOUBLE_SETTING(IsWebMessageEnabled)
  ORVEX_DOUBLE_SETTING(AreHostObjectsAllowed)
  ORVEX_DOUBLE_SETTING(IsBuiltInErrorPageEnabled)
  ORVEX_DOUBLE_SETTING(AreBrowserAcceleratorKeysEnabled)
  ORVEX_DOUBLE_SETTING(IsPasswordAutosaveEnabled)
  ORVEX_DOUBLE_SETTING(IsGeneralAutofillEnabled)
  ORVEX_DOUBLE_SETTING(IsPinchZoomEnabled)
  ORVEX_DOUBLE_SETTING(IsSwipeNavigationEnabled)
  ORVEX_DOUBLE_SETTING(IsReputationCheckingRequired)
  ORVEX_DOUBLE_SETTING(IsNonClientRegionSupportEnabled)

 private:
  // A name the runtime refuses gives E_FAIL and leaves the table unchanged, so a test can make the
  // runtime reject one particular setting.
  HRESULT put(const char* name, BOOL value) {
    if (runtime_.setting_refused(name)) return E_FAIL;
    (*table_)[name] = value;
    return S_OK;
  }
  // Every name the macro produces is in default_settings, so operator[] finds an existing entry
  // rather than inserting one.
  HRESULT get(const char* name, BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = (*table_)[name];
    return S_OK;
  }
  bool answers(REFIID iid) const override {
    const IID* levels[] = {&ORVEX_IID(ICoreWebView2Settings),  &ORVEX_IID(ICoreWebView2Settings2),
                           &ORVEX_IID(ICoreWebView2Settings3), &ORVEX_IID(ICoreWebView2Settings4),
                           &ORVEX_IID(ICoreWebView2Settings5), &ORVEX_IID(ICoreWebView2Settings6),
                           &ORVEX_IID(ICoreWebView2Settings7), &ORVEX_IID(ICoreWebView2Settings8),
                           &ORVEX_IID(ICoreWebView2Settings9)};
    // Answers only the first settings_level() interfaces, and never more than the nine listed.
    // With a level of 3, for example, Settings, Settings2 and Settings3 are answered and a query
    // for Settings4 gets E_NOINTERFACE, as on an older runtime.
    for (int level = 0; level < runtime_.settings_level() && level < 9; ++level)
      if (IsEqualIID(iid, *levels[level])) return true;
    return false;
  }
  // The runtime outlives every Settings object the tests use; a reference is kept, not a count.
  RuntimeDouble& runtime_;
  std::shared_ptr<SettingsTable> table_;
};
#undef ORVEX_DOUBLE_SETTING

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2scriptdialogopeningeventargs
// Raised only with AreDefaultScriptDialogsEnabled FALSE; Accept is "OK" (for
// beforeunload: leave the page); without it the dialog counts as cancelled.
class ScriptDialogArgs final : public Com<UnmodelledICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  // uri is the top document's address at the moment the dialog opens.
  ScriptDialogArgs(std::string uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind)
      : uri_(std::move(uri)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return (*uri = allocated(uri_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  // Dialogs of this double carry no message; the getter returns an allocated empty string.
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
    return (*message = allocated("")) ? S_OK : E_OUTOFMEMORY;
  }
  // Only records the acceptance; leave() reads it after the handlers have run and then navigates.
  HRESULT STDMETHODCALLTYPE Accept() override {
    accepted_ = true;
    return S_OK;
  }
  bool accepted() const { return accepted_; }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2ScriptDialogOpeningEventArgs)});
  }
  std::string uri_;
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  bool accepted_ = false;
};

// Carries only the address; this double gives a download no progress or state.
class DownloadOperation final : public Com<UnmodelledICoreWebView2DownloadOperation> {
 public:
  explicit DownloadOperation(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    return (*uri = allocated(uri_)) ? S_OK : E_OUTOFMEMORY;
  }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2DownloadOperation)});
  }
  std::string uri_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadstartingeventargs
// Cancel: nothing is saved and no dialog shows; otherwise the download goes
// on (with the runtime's flyout unless Handled).
class DownloadArgs final : public Com<UnmodelledICoreWebView2DownloadStartingEventArgs> {
 public:
  // The operation is made once, so every get_DownloadOperation returns the same object.
  explicit DownloadArgs(std::string uri)
      : operation_(ComPtr<DownloadOperation>::adopt(new DownloadOperation(uri))) {}
  // Adds a reference for the caller, who must release it.
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
    *operation = operation_.get();
    (*operation)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  // Read after the handlers have run. Handled has no effect on the outcome here; only Cancel stops
  // the save from being recorded.
  bool cancelled() const { return cancel_ != FALSE; }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2DownloadStartingEventArgs)});
  }
  ComPtr<DownloadOperation> operation_;
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
};

// The kind is passed straight through from the fail() call that raised it.
class ProcessFailedArgs final : public Com<UnmodelledICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2ProcessFailedEventArgs)});
  }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class BrowserExitedArgs final : public Com<UnmodelledICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  // The process id is kept as the runtime's int and converted to UINT32 by get_BrowserProcessId.
  BrowserExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind, int id) : kind_(kind), id_(id) {}
  HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    *id = static_cast<UINT32>(id_);
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2BrowserProcessExitedEventArgs)});
  }
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind_;
  int id_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#addwebresourcerequestedfilter
// "a glob style wildcard string in which a * matches zero or more characters
// and a ? matches exactly one character", escaped by a backslash before
// it; matched "over the URI as a whole string", so a pattern without a
// wildcard matches only the whole URI ("example" does not match
// https://contoso.com/example).
bool glob_matches(std::string_view pattern, std::string_view text) {
  // p indexes the pattern and t the text. star is the position of the last '*' seen, and resume is
  // the text position up to which that '*' has absorbed characters.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  // A '*' first matches nothing: it records a place to come back to and moves on in the pattern.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
      continue;
    }
    if (p < pattern.size()) {
      // A backslash escapes only a following '*' or '?'. A backslash before any other character,
      // or at the end of the pattern, is matched literally.
      const bool escaped =
          pattern[p] == '\\' && p + 1 < pattern.size() && (pattern[p + 1] == '*' || pattern[p + 1] == '?');
      const bool any = !escaped && pattern[p] == '?';
      const char wanted = escaped ? pattern[p + 1] : pattern[p];
      // A '?' matches any single character, and any other pattern character, including an escaped
      // one, matches itself; both indexes then advance, by 2 past an escape.
      if (any || wanted == text[t]) {
        p += escaped ? 2 : 1;
        ++t;
        continue;
      }
    }
    // On a mismatch with no '*' behind, the match fails. Otherwise the last '*' takes one more
    // text character and matching restarts after it. Trace for "a*c" against "abc": 'a' matches,
    // '*' records position 2, 'c' fails on 'b', the star absorbs 'b', and 'c' then matches 'c'.
    if (star == std::string_view::npos) return false;
    p = star + 1;
    t = ++resume;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing '*'s match the empty rest of the text. Any other pattern left over is a failure, so
  // "example" does not match a longer address.
  return p == pattern.size();
}

// "The wildcard filter is compared to the URI after the URI has been
// normalized, any URI fragment has been removed": the address as the
// browser writes it (https://example becomes https://example/, and
// http://0x7f.1/ becomes http://127.0.0.1/), without its fragment. The
// handler's request has the same address.
std::string normalized(const std::string& url) {
  // An address parse_url rejects is used as written, cut at its first '#'.
  const auto parsed = parse_url(url);
  if (!parsed) return url.substr(0, url.find('#'));
  std::string href = parsed->href();
  // Removes the fragment and its '#': for an href ending in "#top", 4 characters go.
  if (parsed->fragment()) href.resize(href.size() - parsed->fragment()->size() - 1);
  return href;
}

// One filter of a web view. The older AddWebResourceRequestedFilter sees the
// documents' requests only, and "only for the main frame and its
// same-origin iframes" (its deprecation note).
struct ResourceFilter {
  // An empty pattern matches nothing; a null URI given to either Add method is stored as empty.
  std::string pattern;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  // A bit set of source kinds; the request's kind must share a bit with it.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds;
  // True only for filters from AddWebResourceRequestedFilterWithRequestSourceKinds. Filters from
  // the older call skip requests of cross-origin frames.
  bool every_frame;

  // All conditions must hold. A context of ALL accepts any request context; otherwise the contexts
  // must be equal.
  bool matches(const std::string& uri, const DoubleRequest& request) const {
    if (context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && context != request.context) return false;
    if ((static_cast<UINT32>(kinds) & static_cast<UINT32>(request.source)) == 0) return false;
    if (request.foreign_frame && !every_frame) return false;
    // "Specifying a nullptr for the uri is equivalent to an empty string
    // which matches no URIs."
    return !pattern.empty() && glob_matches(pattern, uri);
  }
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2webresourcerequest
class ResourceRequest final : public Com<UnmodelledICoreWebView2WebResourceRequest> {
 public:
  // Only the address varies; the method is GET for every request of this double.
  explicit ResourceRequest(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (uri == nullptr) return E_POINTER;
    return (*uri = allocated(uri_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    if (method == nullptr) return E_POINTER;
    return (*method = allocated("GET")) ? S_OK : E_OUTOFMEMORY;
  }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2WebResourceRequest)});
  }
  std::string uri_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2webresourceresponse
// Made by the environment's CreateWebResourceResponse; what the request is
// completed with is read when it completes.
class ResourceResponse final : public Com<UnmodelledICoreWebView2WebResourceResponse> {
 public:
  // The status, reason and headers are stored as given; the content stream is held by a shared
  // reference.
  ResourceResponse(IStream* content, int status, std::string reason, std::string headers)
      : content_(ComPtr<IStream>::share(content)),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (content == nullptr) return E_POINTER;
    *content = content_.get();
    if (*content != nullptr) (*content)->AddRef();
    return S_OK;
  }
  // Replaces the stream that outcome() reads.
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = ComPtr<IStream>::share(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    if (status == nullptr) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
    if (reason == nullptr) return E_POINTER;
    return (*reason = allocated(reason_)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    reason_ = reason != nullptr ? narrow(reason) : std::string();
    return S_OK;
  }

  // Snapshots what the request was answered with, read at the time the request settles, so any
  // changes a handler makes through the put_ methods before then count.
  RequestOutcome outcome() const {
    RequestOutcome outcome;
    outcome.fate = RequestOutcome::Fate::kAnswered;
    outcome.status = status_;
    outcome.reason = reason_;
    outcome.headers = headers_;
    if (content_) {
      // Rewinds first, so the whole body is read even if the stream was read before or written up
      // to its end.
      content_->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
      char buffer[4096];
      ULONG read = 0;
      // Reads 4096-byte chunks until Read fails or returns no bytes.
      while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &read)) && read > 0)
        outcome.body.append(buffer, read);
    }
    return outcome;
  }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2WebResourceResponse)});
  }
  ComPtr<IStream> content_;
  int status_;
  std::string reason_;
  std::string headers_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2webresourcerequestedeventargs
// "If this object is set, the web resource request is completed with the
// specified response"; without one the request goes on to the network. A
// handler that takes a deferral holds the request until it completes it.
// RequestedSourceKind comes with ICoreWebView2WebResourceRequestedEventArgs2,
// on runtimes that have ICoreWebView2_22.
class ResourceRequestedArgs final : public Com<UnmodelledICoreWebView2WebResourceRequestedEventArgs2> {
 public:
  // with_source decides whether the args answer ICoreWebView2WebResourceRequestedEventArgs2.
  // request carries the context, the source kind and the foreign-frame flag the filters test.
  ResourceRequestedArgs(std::string uri, DoubleRequest request, bool with_source)
      : uri_(std::move(uri)), request_(std::move(request)), with_source_(with_source) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (request == nullptr) return E_POINTER;
    *request = new ResourceRequest(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    if (response == nullptr) return E_POINTER;
    *response = response_.get();
    if (*response != nullptr) (*response)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Only this double's own responses can be put (the environment's CreateWebResourceResponse).
    response_ = ComPtr<ResourceResponse>::share(static_cast<ResourceResponse*>(response));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    if (context == nullptr) return E_POINTER;
    *context = request_.context;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = request_.source;
    return S_OK;
  }

  // A handler has put a response; page_requests then stops asking further web views.
  bool answered() const { return static_cast<bool>(response_); }
  bool deferred() const { return deferral_taken_; }
  // What the request came to, once no handler holds it.
  RequestOutcome outcome(int asked) const {
    // With a response the request counts as answered with its content; without one it goes to the
    // network. asked is how many web views had the event raised.
    RequestOutcome outcome;
    if (response_)
      outcome = response_->outcome();
    else
      outcome.fate = RequestOutcome::Fate::kNetwork;
    outcome.asked = asked;
    return outcome;
  }
  // `done` runs when the deferral is completed (at once if it already was).
  void when_completed(std::function<void()> done) {
    // At most one callback is kept; a second call before completion replaces the first.
    if (completed_)
      done();
    else
      on_complete_ = std::move(done);
  }
  // A second Complete gives ERROR_INVALID_STATE. The callback is moved out and cleared before it
  // runs, so it runs at most once even if it leads to another completion.
  HRESULT complete() {
    if (completed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    completed_ = true;
    if (on_complete_) {
      auto done = std::move(on_complete_);
      on_complete_ = nullptr;
      done();
    }
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override {
    // Answers the second level only for runtimes at web view level 22 or above; on older ones the
    // adapter's query for RequestedSourceKind fails.
    if (IsEqualIID(iid, ORVEX_IID(ICoreWebView2WebResourceRequestedEventArgs2))) return with_source_;
    return any_of(iid, {&ORVEX_IID(ICoreWebView2WebResourceRequestedEventArgs)});
  }
  std::string uri_;
  DoubleRequest request_;
  bool with_source_;
  ComPtr<ResourceResponse> response_;
  bool deferral_taken_ = false;
  bool completed_ = false;
  std::function<void()> on_complete_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2deferral
class ResourceDeferral final : public Com<UnmodelledICoreWebView2Deferral> {
 public:
  // Holds a reference to the args, so they stay alive after the raise until the handler completes
  // the deferral.
  explicit ResourceDeferral(ComPtr<ResourceRequestedArgs> args) : args_(std::move(args)) {}
  HRESULT STDMETHODCALLTYPE Complete() override { return args_->complete(); }

 private:
  bool answers(REFIID iid) const override { return any_of(iid, {&ORVEX_IID(ICoreWebView2Deferral)}); }
  ComPtr<ResourceRequestedArgs> args_;
};

// Marks the request as held, which stops the search for further web views. Each call makes a new
// deferral; the first one completed settles the request.
HRESULT STDMETHODCALLTYPE ResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (deferral == nullptr) return E_POINTER;
  deferral_taken_ = true;
  *deferral = new ResourceDeferral(ComPtr<ResourceRequestedArgs>::share(this));
  return S_OK;
}

}  // namespace

using NavigationStartingHandlers = Handlers<ICoreWebView2NavigationStartingEventHandler>;

// The ICoreWebView2 a controller owns. It keeps a handler list per event, the current top and
// frame documents, the scripts registered for new documents, the resource filters and a settings
// table. Every event is raised from a task posted to the runtime, and each task holds a reference
// to the web view so it cannot vanish before the task runs.
class WebViewDouble final : public Com<UnmodelledICoreWebView2_22> {
 public:
  // Registering through made makes this the runtime's newest web view, the one the page_* methods
  // act on.
  WebViewDouble(RuntimeDouble& runtime, HWND window, int host, std::string folder, int process)
      : window_(window), host_(host), folder_(std::move(folder)), process_(process), runtime_(runtime) {
    // A new web view shows the empty initial document until it navigates.
    top_.url = "about:blank";
    runtime_.made(this);
  }
  // Unregisters, so the runtime's raw pointers never outlive the web view.
  ~WebViewDouble() override { runtime_.ended(this); }

  // Closed by its controller (the browser process let go), or lost with its
  // host or its browser process (nothing let go).
  void close(bool let_go) {
    // Runs only once. A controller's Close lets go of the browser process, which may then linger
    // and exit. A loss (let_go false) leaves that to host_ends or browser_dies.
    if (closed_) return;
    closed_ = true;
    if (let_go) runtime_.detach(folder_, process_);
  }

  // Each call makes a new Settings object that shares this web view's table. The inner cast picks
  // the base through the Settings9 chain, and the caller gets the first reference.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = static_cast<ICoreWebView2Settings*>(
        static_cast<ICoreWebView2Settings9*>(new Settings(runtime_, settings_)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return dialogs_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
    return downloads_.add(handler, token);
  }

  // A script-initiated navigation from a page with a beforeunload handler:
  // the browser's "Leave site?" dialog waits for a person (the navigation
  // with it), unless the app took the dialogs over and accepts.
  void leave(const std::string& url) {
    // The task holds this reference so the web view outlives the caller's.
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, url] {
      // With the runtime's own dialogs on, the dialog is only recorded and the navigation does not
      // take place, as for a dialog nobody answers.
      if ((*self->settings_)["AreDefaultScriptDialogsEnabled"] != FALSE) {
        self->runtime_.dialog_shown();
        return;
      }
      auto args = adopt(new ScriptDialogArgs(self->top_.url, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD));
      self->dialogs_.raise(static_cast<ICoreWebView2*>(self.get()), args.get());
      // Only an accepted dialog navigates, marked as not user-initiated; otherwise the page stays.
      if (args->accepted()) self->navigate(url, false);
    });
  }

  void download(const std::string& url) {
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, url] {
      auto args = adopt(new DownloadArgs(url));
      self->downloads_.raise(static_cast<ICoreWebView2*>(self.get()), args.get());
      // The save is recorded unless a handler set Cancel.
      if (!args->cancelled()) self->runtime_.download_saved();
    });
  }

  void fail(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // Closed before the handlers run, so a handler that calls Navigate or Reload gets
    // ERROR_INVALID_STATE. The browser process is not let go here.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) close(false);
    auto args = adopt(new ProcessFailedArgs(kind));
    failed_.raise(static_cast<ICoreWebView2*>(this), args.get());
  }

  // A copy; later changes through Settings do not reach it.
  std::map<std::string, int> settings() const { return *settings_; }
  // The parent window the controller was made in; page_requests and settings_of find web views by
  // it.
  const HWND window_;
  const int host_;
  const std::string folder_;
  // host_, folder_ and process_ tie the web view to the browser process the runtime tracks in
  // processes_.
  const int process_;
  bool closed_ = false;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    return (*uri = allocated(top_.url)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // A closed web view refuses navigation with ERROR_INVALID_STATE.
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    if (uri == nullptr) return E_INVALIDARG;
    navigate(narrow(uri), false);
    return S_OK;
  }
  // Counted by the runtime, then run as a fresh navigation of the current top address with a new
  // navigation id.
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    runtime_.reloaded();
    navigate(top_.url, false);
    return S_OK;
  }
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#executescript
  // Runs in the current top-level document, asynchronously.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    // A null done handler is allowed: the script is still recorded, and no completion is called.
    if (script == nullptr) return E_INVALIDARG;
    auto handler = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(done);
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, handler, text = narrow(script)] {
      self->top_.executed.push_back(text);
      // Every script finishes with the JSON result null.
      if (handler) handler->Invoke(S_OK, L"null");
    });
    return S_OK;
  }
  // https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2.addscripttoexecuteondocumentcreatedasync
  // Applies to future top-level and child frame documents, once the
  // (asynchronous) completion has come.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    if (script == nullptr) return E_INVALIDARG;
    auto handler = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(done);
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, handler, text = narrow(script)] {
      // The script is added only when this task runs. A navigation whose first task ran earlier
      // does not see it, because navigate snapshots scripts_.
      self->scripts_.push_back(text);
      // Every registration reports the same id; no removal exists to use it.
      if (handler) handler->Invoke(S_OK, L"script-1");
    });
    return S_OK;
  }
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2#addwebresourcerequestedfilter
  // and https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_22:
  // the event is raised only for a request that matches one of the web
  // view's filters. "API returns E_INVALIDARG if requestSourceKinds equals to
  // zero."
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    // The older call filters only document requests, and only requests from the main frame and its
    // same-origin frames (every_frame false).
    filters_.push_back(ResourceFilter{uri != nullptr ? narrow(uri) : std::string(), context,
                                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, false});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    // A filter for no source kinds is refused and not stored.
    if (kinds == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE) return E_INVALIDARG;
    filters_.push_back(ResourceFilter{uri != nullptr ? narrow(uri) : std::string(), context, kinds, true});
    return S_OK;
  }
  // A request is raised on this web view when any one of its filters matches.
  bool filters_match(const std::string& uri, const DoubleRequest& request) const {
    for (const auto& filter : filters_)
      if (filter.matches(uri, request)) return true;
    return false;
  }
  // Raises on this web view's handlers in the order they were added; the args object collects the
  // answer.
  void resource_requested(ResourceRequestedArgs* args) {
    resources_.raise(static_cast<ICoreWebView2*>(this), args);
  }
  // Registered, never raised: the double has no permission to ask for and
  // no external protocol to launch.
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    // Kept so the adapter's registration succeeds; nothing here raises these events.
    return permissions_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
      ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler, EventRegistrationToken* token) override {
    return external_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return resources_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return starting_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
    return frame_starting_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return content_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return completed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return new_window_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return failed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return messages_.add(handler, token);
  }

  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/navigation-events
  // NavigationStarting, then for a cancelled navigation NavigationCompleted
  // (not successful, OPERATION_CANCELED) and nothing else; for an allowed
  // one the new document (with the registered scripts run at its start),
  // ContentLoading, then NavigationCompleted (successful). Each step is a
  // task of its own, as the runtime's events come one message at a time.
  // The top document's navigation is the same whoever asked for it, the
  // document itself or a frame of it (top.location): `gesture` is what the
  // runtime marks as user-initiated. An address where nothing answers gets
  // the runtime's error page ("In error cases, there may or may not be a
  // ContentLoading event, depending on whether the navigation is continued
  // to an error page"): ContentLoading with IsErrorPage, no page scripts,
  // then NavigationCompleted with CANNOT_CONNECT.
  void navigate(const std::string& url, bool gesture) {
    // Runs as three queued tasks at the least: NavigationStarting, then the new document and
    // ContentLoading, then NavigationCompleted, so a test has to pump several times before the
    // page changes.
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, url, gesture] {
      // Top and frame navigations draw from one counter, so no two navigations of a web view share
      // an id.
      const UINT64 id = ++self->navigations_;
      // Only a script whose registration completed before the navigation
      // started is sure to run in its document.
      auto scripts = self->scripts_;
      // The handlers see the address as given, not normalized, along with the gesture flag.
      auto args = adopt(new NavigationStartingArgs(url, id, gesture));
      self->starting_.raise(static_cast<ICoreWebView2*>(self.get()), args.get());
      if (args->cancelled()) {
        // A cancelled navigation leaves top_ and frame_ as they were and only reports
        // OPERATION_CANCELED.
        self->complete(id, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
        return;
      }
      // Decided by the test's registered address prefixes, through is_unreachable.
      const bool unreachable = self->runtime_.is_unreachable(url);
      self->runtime_.post([self, url, id, scripts, unreachable] {
        // The error page gets no registered scripts, so nothing the app injected runs in it.
        self->top_ = self->document(url, unreachable ? std::vector<std::string>{} : scripts);
        self->top_.error_page = unreachable;
        // A frame exists only in the page the runtime was built to frame, with the registered
        // scripts too. Every other navigation clears frame_ to an empty document.
        self->frame_ = url == self->runtime_.framed_page() && !unreachable
                           ? self->document(self->runtime_.frame_url(), scripts)
                           : DoubleDocument{};
        auto loading = adopt(new ContentLoadingArgs(id, unreachable));
        self->content_.raise(static_cast<ICoreWebView2*>(self.get()), loading.get());
        // Posted as a task of its own by complete, so ContentLoading always comes a turn before
        // NavigationCompleted.
        self->complete(id, unreachable ? COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT
                                       : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
      });
    });
  }

  // A trusted input event on the top document (or inside its frame): the
  // scripts of the tapped document that post `message` on input do so, as a
  // web message from that document. Input inside the frame reaches the
  // frame's document only, whose messages are not the top's.
  void tap(bool in_frame, const std::string& message) {
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, in_frame, message] {
      // Taps in the frame are dropped: the frame's messages never reach the top's
      // WebMessageReceived.
      if (in_frame) return;
      bool posts = false;
      // A created script counts as posting the message if its text contains it: with message
      // "ready", any script containing "ready" posts it.
      for (const auto& script : self->top_.created_scripts)
        posts = posts || script.find(message) != std::string::npos;
      if (!posts) return;
      auto args = adopt(new WebMessageArgs(self->top_.url, message));
      self->messages_.raise(static_cast<ICoreWebView2*>(self.get()), args.get());
    });
  }

  // https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2.framenavigationstarting
  // A child frame's navigation raises FrameNavigationStarting with the
  // NavigationStarting args; a cancelled one leaves the frame's document.
  void frame_navigate(const std::string& url) {
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, url] {
      // Only FrameNavigationStarting is raised; no ContentLoading or NavigationCompleted follows a
      // frame navigation.
      auto args = adopt(new NavigationStartingArgs(url, ++self->navigations_, false));
      self->frame_starting_.raise(static_cast<ICoreWebView2*>(self.get()), args.get());
      // Takes the current scripts_, not a snapshot, so every script registered so far runs in the
      // new frame document.
      if (!args->cancelled()) self->frame_ = self->document(url, self->scripts_);
    });
  }

  void open(const std::string& url, bool from_frame, bool gesture) {
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, url, from_frame, gesture] {
      // Picks which document asked for the window; its address becomes the FrameInfo's Source. An
      // empty frame_ gives an empty Source.
      const auto& source = from_frame ? self->frame_ : self->top_;
      ComPtr<ICoreWebView2FrameInfo> info = ComPtr<ICoreWebView2FrameInfo>::adopt(new FrameInfo(source.url));
      auto args = adopt(new NewWindowArgs(url, gesture, info));
      self->new_window_.raise(static_cast<ICoreWebView2*>(self.get()), args.get());
      if (args->handled()) return;
      // Unless handled, a real top-level window stands for the popup the app cannot govern. The
      // runtime records it and destroys it when the runtime is destroyed.
      HWND popup = CreateWindowExW(0, kPageClass, widen(url).c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                   200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      if (popup != nullptr) self->runtime_.opened_popup(popup);
    });
  }

  DoubleDocument top_;
  DoubleDocument frame_;

 private:
  bool answers(REFIID iid) const override {
    // The first four levels are answered on any runtime.
    if (any_of(iid, {&ORVEX_IID(ICoreWebView2), &ORVEX_IID(ICoreWebView2_2), &ORVEX_IID(ICoreWebView2_3),
                     &ORVEX_IID(ICoreWebView2_4)}))
      return true;
    // Levels 5 to 22 are answered only when the runtime is set to level 22 or above; below that,
    // queries for ICoreWebView2_22 features fail as on an older runtime.
    return runtime_.webview_level() >= 22 &&
           any_of(iid,
                  {&ORVEX_IID(ICoreWebView2_5), &ORVEX_IID(ICoreWebView2_6), &ORVEX_IID(ICoreWebView2_7),
                   &ORVEX_IID(ICoreWebView2_8), &ORVEX_IID(ICoreWebView2_9), &ORVEX_IID(ICoreWebView2_10),
                   &ORVEX_IID(ICoreWebView2_11), &ORVEX_IID(ICoreWebView2_12), &ORVEX_IID(ICoreWebView2_13),
                   &ORVEX_IID(ICoreWebView2_14), &ORVEX_IID(ICoreWebView2_15), &ORVEX_IID(ICoreWebView2_16),
                   &ORVEX_IID(ICoreWebView2_17), &ORVEX_IID(ICoreWebView2_18), &ORVEX_IID(ICoreWebView2_19),
                   &ORVEX_IID(ICoreWebView2_20), &ORVEX_IID(ICoreWebView2_21), &ORVEX_IID(ICoreWebView2_22)});
  }

  // Document ids rise with each new document of this web view, so a test can tell a reloaded page
  // from the one before.
  DoubleDocument document(const std::string& url, const std::vector<std::string>& scripts) {
    DoubleDocument made;
    made.id = ++documents_;
    made.url = url;
    made.created_scripts = scripts;
    return made;
  }

  // Posted rather than raised at once, so NavigationCompleted comes in a later task than the step
  // that ended the navigation.
  void complete(UINT64 id, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    auto self = ComPtr<WebViewDouble>::share(this);
    runtime_.post([self, id, status] {
      auto args = adopt(new NavigationCompletedArgs(id, status));
      self->completed_.raise(static_cast<ICoreWebView2*>(self.get()), args.get());
    });
  }

  RuntimeDouble& runtime_;
  // Scripts whose registration has completed; navigate snapshots them at NavigationStarting.
  std::vector<std::string> scripts_;
  // Shared by top and frame navigations; the first navigation gets id 1.
  UINT64 navigations_ = 0;
  int documents_ = 0;
  NavigationStartingHandlers starting_;
  NavigationStartingHandlers frame_starting_;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> completed_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> failed_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resources_;
  Handlers<ICoreWebView2ScriptDialogOpeningEventHandler> dialogs_;
  Handlers<ICoreWebView2DownloadStartingEventHandler> downloads_;
  // A shared_ptr so that the Settings objects this web view hands out keep writing the same table.
  std::shared_ptr<SettingsTable> settings_ = std::make_shared<SettingsTable>(default_settings());
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  Handlers<ICoreWebView2PermissionRequestedEventHandler> permissions_;
  Handlers<ICoreWebView2LaunchingExternalUriSchemeEventHandler> external_;
  // Filters are only ever added; a request is raised when any filter matches.
  std::vector<ResourceFilter> filters_;
};

namespace {

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2controller
// The page lives in a child window of the parent; MoveFocus gives it the
// keyboard focus and raises GotFocus. Close lets go of the browser process.
class ControllerDouble final : public Com<UnmodelledICoreWebView2Controller2> {
 public:
  // The page window fills the parent's client area at creation; the web view records the parent,
  // not the page window, as its window.
  ControllerDouble(RuntimeDouble& runtime, HWND parent, int host, const std::string& folder, int process)
      : runtime_(runtime) {
    RECT client{};
    GetClientRect(parent, &client);
    page_ = CreateWindowExW(0, kPageClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                            parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    webview_ = ComPtr<WebViewDouble>::adopt(new WebViewDouble(runtime, parent, host, folder, process));
  }
  // Destroying the controller closes it as Close does, letting go of the browser process unless
  // that already happened.
  ~ControllerDouble() override { Close(); }

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    *webview = webview_.get();
    if (*webview != nullptr) (*webview)->AddRef();
    // The web view is made in the constructor, so S_OK is the result while the controller lives.
    return webview_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    // Once the web view is closed, whether by Close or by a loss, bounds are refused with
    // ERROR_INVALID_STATE.
    if (webview_->closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    bounds_ = bounds;
    // Moves the page window without repainting; after Close there is no page window, and only the
    // bounds are recorded.
    if (page_ != nullptr)
      MoveWindow(page_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                 FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                         EventRegistrationToken* token) override {
    return got_focus_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                          EventRegistrationToken* token) override {
    return lost_focus_.add(handler, token);
  }
  // Gives the page window the real keyboard focus at once and raises GotFocus in a later task,
  // with null args. Fails with E_UNEXPECTED after Close.
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    if (page_ == nullptr) return E_UNEXPECTED;
    SetFocus(page_);
    auto self = ComPtr<ControllerDouble>::share(this);
    runtime_.post([self] {
      self->got_focus_.raise(static_cast<ICoreWebView2Controller*>(self.get()),
                             static_cast<IUnknown*>(nullptr));
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // IsWindow guards the case where the page window went down with its parent before Close.
    if (page_ != nullptr && IsWindow(page_)) DestroyWindow(page_);
    page_ = nullptr;
    // A repeated Close only returns S_OK, since the page is null and the web view's close runs
    // once.
    webview_->close(true);
    return S_OK;
  }
  HWND page() const { return page_; }

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2Controller), &ORVEX_IID(ICoreWebView2Controller2)});
  }
  RuntimeDouble& runtime_;
  HWND page_ = nullptr;
  RECT bounds_{};
  ComPtr<WebViewDouble> webview_;
  Handlers<ICoreWebView2FocusChangedEventHandler> got_focus_;
  Handlers<ICoreWebView2FocusChangedEventHandler> lost_focus_;
};

}  // namespace

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2environment
// The controller comes through the completion handler, later, on the UI
// thread. It fails with ERROR_INVALID_STATE while the folder's browser
// process runs with other options (the CreateCoreWebView2Controller
// reference), and with ERROR_BUSY while that process is dying.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2controlleroptions3
// The colour the page area has from its creation on.
class ControllerOptionsDouble final : public Com<UnmodelledICoreWebView2ControllerOptions3> {
 public:
  // Only fully transparent or fully opaque colours are taken: an alpha of 128 gives E_INVALIDARG
  // and keeps the previous colour.
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    if (colour.A != 0 && colour.A != 255) return E_INVALIDARG;
    colour_ = colour;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colour) override {
    *colour = colour_;
    return S_OK;
  }
  // Opaque white until set; read by the environment when the controller is created.
  COREWEBVIEW2_COLOR colour_{255, 255, 255, 255};

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid,
                  {&ORVEX_IID(ICoreWebView2ControllerOptions), &ORVEX_IID(ICoreWebView2ControllerOptions2),
                   &ORVEX_IID(ICoreWebView2ControllerOptions3)});
  }
};

// The environment made for one user data folder. It makes controllers, each attached to the
// folder's browser process, and raises BrowserProcessExited and NewBrowserVersionAvailable when
// the runtime asks.
class EnvironmentDouble final : public Com<UnmodelledICoreWebView2Environment10> {
 public:
  EnvironmentDouble(RuntimeDouble& runtime, int host, std::string folder, DoubleOptions options)
      : host_(host), folder_(std::move(folder)), options_(std::move(options)), runtime_(runtime) {
    runtime_.made(this);
  }
  // Removes itself from the runtime's environment list, so exit_now and new_runtime_installed stop
  // reaching it.
  ~EnvironmentDouble() override { runtime_.ended(this); }
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    *options = new ControllerOptionsDouble();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    // A null options object is refused; any other is cast to this double's own type.
    if (options == nullptr) return E_INVALIDARG;
    // Only this double's own options object can be passed.
    return create(parent, static_cast<ControllerOptionsDouble*>(options)->colour_, done);
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    // Without options the page starts opaque white, the same as a fresh ControllerOptionsDouble.
    return create(parent, COREWEBVIEW2_COLOR{255, 255, 255, 255}, done);
  }
  HRESULT create(HWND parent, COREWEBVIEW2_COLOR colour,
                 ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
    // Checked at the call: a null handler or an invalid parent gives E_INVALIDARG and queues
    // nothing.
    if (done == nullptr || !IsWindow(parent)) return E_INVALIDARG;
    auto handler = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(done);
    auto self = ComPtr<EnvironmentDouble>::share(this);
    runtime_.post([self, handler, parent, colour] {
      // Checked again in the task: a parent destroyed in between gives E_ABORT through the
      // handler.
      if (!IsWindow(parent)) {
        handler->Invoke(E_ABORT, nullptr);
        return;
      }
      // A failure the test set up is used once and then cleared, so the next creation succeeds.
      if (const HRESULT refused = self->runtime_.take_controller_failure(); FAILED(refused)) {
        handler->Invoke(refused, nullptr);
        return;
      }
      int process = 0;
      // Joins the folder's browser process or starts one. A process still dying gives ERROR_BUSY,
      // and one running with other options gives ERROR_INVALID_STATE.
      if (const HRESULT attached = self->runtime_.attach(self->folder_, self->options_, process);
          FAILED(attached)) {
        handler->Invoke(attached, nullptr);
        return;
      }
      // Records the colour before the controller exists, as the colour the page area shows from
      // its creation on.
      self->runtime_.first_painted(colour);
      auto controller = ComPtr<ControllerDouble>::adopt(
          new ControllerDouble(self->runtime_, parent, self->host_, self->folder_, process));
      // The local pointer's reference is released when the task ends, so the controller survives
      // only if the handler kept a reference.
      handler->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2environment#createwebresourceresponse
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    // The response goes out with its first reference owned by the caller; null reason or headers
    // are stored as empty strings.
    if (response == nullptr) return E_POINTER;
    *response = new ResourceResponse(content, status, reason != nullptr ? narrow(reason) : std::string(),
                                     headers != nullptr ? narrow(headers) : std::string());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return (*version = allocated("0.0.0.0-double")) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler* handler, EventRegistrationToken* token) override {
    return new_version_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return exited_.add(handler, token);
  }
  // Raised on this environment's handlers only; exit_now calls it on every environment of the
  // folder.
  void browser_exited(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind, int process) {
    auto args = adopt(new BrowserExitedArgs(kind, process));
    exited_.raise(static_cast<ICoreWebView2Environment*>(this), args.get());
  }
  // Raised with null args.
  void new_version() {
    new_version_.raise(static_cast<ICoreWebView2Environment*>(this), static_cast<IUnknown*>(nullptr));
  }

  // Public so the runtime can match environments to folders and create controllers with the same
  // host.
  const int host_;
  const std::string folder_;
  const DoubleOptions options_;

 private:
  bool answers(REFIID iid) const override {
    return any_of(iid, {&ORVEX_IID(ICoreWebView2Environment), &ORVEX_IID(ICoreWebView2Environment2),
                        &ORVEX_IID(ICoreWebView2Environment3), &ORVEX_IID(ICoreWebView2Environment4),
                        &ORVEX_IID(ICoreWebView2Environment5), &ORVEX_IID(ICoreWebView2Environment6),
                        &ORVEX_IID(ICoreWebView2Environment7), &ORVEX_IID(ICoreWebView2Environment8),
                        &ORVEX_IID(ICoreWebView2Environment9), &ORVEX_IID(ICoreWebView2Environment10)});
  }
  RuntimeDouble& runtime_;
  Handlers<ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_;
  Handlers<ICoreWebView2BrowserProcessExitedEventHandler> exited_;
};

namespace {

// The runtime pointer is stored only after CreateWindowExW returns, so messages that arrive before
// then find null and are ignored.
LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* runtime = reinterpret_cast<RuntimeDouble*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunTask) {
    if (runtime != nullptr) runtime->run_next();
    return 0;
  }
  if (message == WM_TIMER) {
    // Killed before the task runs, making each timer fire once even though SetTimer repeats.
    KillTimer(window, wparam);
    if (runtime != nullptr) runtime->run_timer(wparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Calls one string getter of the options. A failure or a null result gives an empty string;
// otherwise the CoTaskMem string is converted and freed.
std::string read_option(ICoreWebView2EnvironmentOptions* options,
                        HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (FAILED((options->*get)(&value)) || value == nullptr) return {};
  std::string text = narrow(value);
  CoTaskMemFree(value);
  return text;
}

// "A.B.C.D", four groups of digits.
bool is_version(const std::string& text) {
  int groups = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++groups;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && groups == 3;
}

}  // namespace

// framed_page and frame_url say which top page gets a child frame and what that frame shows;
// navigate reads them.
RuntimeDouble::RuntimeDouble(std::string framed_page, std::string frame_url)
    : framed_page_(std::move(framed_page)), frame_url_(std::move(frame_url)) {
  WNDCLASSW queue_class{};
  queue_class.lpfnWndProc = queue_procedure;
  queue_class.hInstance = GetModuleHandleW(nullptr);
  queue_class.lpszClassName = kQueueClass;
  // Registering a class that already exists fails and the old registration stays in use, so a
  // second RuntimeDouble in the process still works.
  RegisterClassW(&queue_class);
  WNDCLASSW page_class{};
  page_class.lpfnWndProc = DefWindowProcW;
  page_class.hInstance = GetModuleHandleW(nullptr);
  page_class.lpszClassName = kPageClass;
  RegisterClassW(&page_class);
  // A message-only window: it never shows, but it gets posted and timer messages on this thread.
  queue_ = CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  // Lets queue_procedure find this runtime.
  SetWindowLongPtrW(queue_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Popups are destroyed first. Clearing tasks_ and timers_ drops their captured references to web
// views and environments before the queue window goes.
RuntimeDouble::~RuntimeDouble() {
  for (HWND popup : popups_) DestroyWindow(popup);
  tasks_.clear();
  timers_.clear();
  if (queue_ != nullptr) DestroyWindow(queue_);
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/webview2-idl#createcorewebview2environmentwithoptions
// Every property of the options is read; TargetCompatibleBrowserVersion
// must be a version ("defaults to the WebView2 Runtime version that
// corresponds with the version of the SDK").
WebView2Runtime RuntimeDouble::runtime(int host) {
  // The runtime the adapter uses: a fixed browser version, and an environment factory bound to
  // this double and the given host.
  WebView2Runtime runtime;
  runtime.browser_version = [](PCWSTR, LPWSTR* version) {
    *version = allocated("0.0.0.0-double");
    return *version != nullptr ? S_OK : E_OUTOFMEMORY;
  };
  runtime.create_environment = [this, host](
                                   PCWSTR, PCWSTR folder, ICoreWebView2EnvironmentOptions* options,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    // A null handler or folder is refused at once, with no task queued.
    if (done == nullptr || folder == nullptr) return E_INVALIDARG;
    DoubleOptions read;
    if (options != nullptr) {
      read.arguments = read_option(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments);
      read.language = read_option(options, &ICoreWebView2EnvironmentOptions::get_Language);
      read.target_version =
          read_option(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion);
      // When options are given, the target version must have the four groups, so an empty or
      // absent one gives E_INVALIDARG.
      if (!is_version(read.target_version)) return E_INVALIDARG;
    }
    auto handler = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(done);
    // The environment is made only in the task, with the folder converted to UTF-8.
    post([this, handler, host, data = narrow(folder), read] {
      auto environment = ComPtr<EnvironmentDouble>::adopt(new EnvironmentDouble(*this, host, data, read));
      // The local reference is dropped after the call, so the environment lives only while the
      // handler's caller holds it.
      handler->Invoke(S_OK, environment.get());
    });
    return S_OK;
  };
  return runtime;
}

// FIFO order: one message is posted per task, and each message runs the oldest task.
void RuntimeDouble::post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  PostMessageW(queue_, kRunTask, 0, 0);
}

// Each delayed task gets its own timer id, and run_timer removes it when it runs.
void RuntimeDouble::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  const UINT_PTR id = next_timer_++;
  timers_[id] = std::move(task);
  SetTimer(queue_, id, static_cast<UINT>(delay.count()), nullptr);
}

void RuntimeDouble::run_timer(UINT_PTR id) {
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  // Removed before running, so a task that schedules another is unaffected by the erase.
  auto task = std::move(found->second);
  timers_.erase(found);
  // in_task_ counts how deeply tasks are running, with nesting when a task pumps messages itself.
  ++in_task_;
  task();
  --in_task_;
}

void RuntimeDouble::run_next() {
  // A message whose task was already taken, or cleared in the destructor, does nothing.
  if (tasks_.empty()) return;
  auto task = std::move(tasks_.front());
  tasks_.pop_front();
  ++in_task_;
  task();
  --in_task_;
}

HRESULT RuntimeDouble::take_controller_failure() {
  // The failure set for the next controller creation, handed out once and reset to S_OK.
  const HRESULT failure = next_controller_failure_;
  next_controller_failure_ = S_OK;
  return failure;
}

// The last made web view becomes newest_, which page_leaves, page_navigates and the other page_*
// calls act on; controllers_made_ counts every one made.
void RuntimeDouble::made(WebViewDouble* webview) {
  newest_ = webview;
  webviews_.push_back(webview);
  ++controllers_made_;
}

void RuntimeDouble::ended(WebViewDouble* webview) {
  // newest_ is cleared, not moved back to an older web view, so the page_* calls do nothing after
  // the newest one is gone.
  if (newest_ == webview) newest_ = nullptr;
  std::erase(webviews_, webview);
}

void RuntimeDouble::ended(EnvironmentDouble* environment) {
  std::erase(environments_, environment);
}

// Names the test marked as refused; Settings::put fails for these.
bool RuntimeDouble::setting_refused(const std::string& name) const {
  for (const auto& refused : refused_settings_)
    if (refused == name) return true;
  return false;
}

// One browser process per folder. Rule by example: two controllers in the same folder with equal
// options share one id and a count of 2; unequal options get ERROR_INVALID_STATE; a new folder
// starts a process with the next id and records its options in browser_starts_.
HRESULT RuntimeDouble::attach(const std::string& folder, const DoubleOptions& options, int& process) {
  const auto found = processes_.find(folder);
  if (found != processes_.end()) {
    BrowserProcess& running = found->second;
    // A process that is dying refuses every attach until it has exited.
    if (running.state == BrowserProcess::State::kDying) return HRESULT_FROM_WIN32(ERROR_BUSY);
    if (!(running.options == options)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // A lingering process attached again becomes running, and the pending exit_later task then
    // leaves it alone.
    running.state = BrowserProcess::State::kRunning;
    ++running.controllers;
    process = running.id;
    return S_OK;
  }
  BrowserProcess started;
  started.id = next_process_++;
  started.options = options;
  started.controllers = 1;
  processes_[folder] = started;
  browser_starts_.push_back(options);
  process = started.id;
  return S_OK;
}

void RuntimeDouble::detach(const std::string& folder, int process) {
  const auto found = processes_.find(folder);
  // A stale id, from a process that has since exited and been replaced, is ignored.
  if (found == processes_.end() || found->second.id != process) return;
  BrowserProcess& running = found->second;
  // Only the last controller of a running process starts the lingering exit; a dying process
  // already has its exit queued by host_ends.
  if (--running.controllers > 0 || running.state != BrowserProcess::State::kRunning) return;
  running.state = BrowserProcess::State::kLingering;
  exit_later(folder, process);
}

void RuntimeDouble::exit_later(const std::string& folder, int process) {
  // The process exits linger_ after its last controller went, unless it was replaced or attached
  // again by then.
  post_after(linger_, [this, folder, process] {
    const auto found = processes_.find(folder);
    if (found == processes_.end() || found->second.id != process) return;
    // Attached again while lingering.
    if (found->second.state == BrowserProcess::State::kRunning) return;
    exit_now(folder, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL);
  });
}

// "after all resources have been released (including the user data folder)"
void RuntimeDouble::exit_now(const std::string& folder, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind) {
  // Erased before the events are raised, so a handler that creates a controller starts a new
  // browser process.
  const auto found = processes_.find(folder);
  if (found == processes_.end()) return;
  const int process = found->second.id;
  processes_.erase(found);
  // Iterates over a copy, since handlers may release environments and thereby erase them from
  // environments_.
  const auto environments = environments_;
  for (EnvironmentDouble* environment : environments)
    if (environment->folder_ == folder) environment->browser_exited(kind, process);
}

// The host of these web views ended: each open one is lost without letting go, and its process is
// marked dying. The process exits after linger_ with the NORMAL kind, and until then attach gets
// ERROR_BUSY.
void RuntimeDouble::host_ends(int host) {
  for (WebViewDouble* webview : webviews_) {
    if (webview->host_ != host || webview->closed_) continue;
    webview->close(false);
    const auto found = processes_.find(webview->folder_);
    if (found == processes_.end() || found->second.id != webview->process_) continue;
    // The exit is queued once per process, however many of its web views belong to the host.
    if (found->second.state != BrowserProcess::State::kDying) {
      found->second.state = BrowserProcess::State::kDying;
      exit_later(webview->folder_, webview->process_);
    }
  }
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/process-related-events
// "All associated WebView2 controls will be closed": ProcessFailed
// (BROWSER_PROCESS_EXITED) on every web view of the process, then
// BrowserProcessExited (FAILED) on its environments.
void RuntimeDouble::browser_dies() {
  post([this] {
    // Folders are collected first because exit_now erases from processes_ during the loop.
    std::vector<std::string> folders;
    for (const auto& [folder, process] : processes_) folders.push_back(folder);
    for (const auto& folder : folders) {
      const int process = processes_[folder].id;
      // References keep each lost web view alive while its handlers run.
      std::vector<ComPtr<WebViewDouble>> lost;
      for (WebViewDouble* webview : webviews_)
        if (webview->folder_ == folder && webview->process_ == process && !webview->closed_)
          lost.push_back(ComPtr<WebViewDouble>::share(webview));
      // Each web view gets ProcessFailed before the environments hear of the exit.
      for (const auto& webview : lost) webview->fail(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
      exit_now(folder, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED);
    }
  });
}

void RuntimeDouble::process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  post([this, kind] {
    // Only the newest web view fails, and only while it is open.
    if (newest_ != nullptr && !newest_->closed_) ComPtr<WebViewDouble>::share(newest_)->fail(kind);
  });
}

void RuntimeDouble::new_runtime_installed() {
  post([this] {
    const auto environments = environments_;
    for (EnvironmentDouble* environment : environments) environment->new_version();
  });
}

std::map<std::string, int> RuntimeDouble::settings() const {
  // An empty map when no newest web view exists.
  return newest_ != nullptr ? newest_->settings() : std::map<std::string, int>{};
}

void RuntimeDouble::page_leaves(const std::string& url) {
  if (newest_ != nullptr) newest_->leave(url);
}

void RuntimeDouble::page_downloads(const std::string& url) {
  if (newest_ != nullptr) newest_->download(url);
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2_22
// A document's request is raised on its own web view. "Because service
// workers and shared workers run separately from any one HTML document
// their WebResourceRequested will be raised for all CoreWebView2s that have
// appropriate filters added in the corresponding CoreWebView2Environment":
// a worker's request on every web view of the environment whose filters
// match, in the order they were made. A response completes the request
// ("in which case the request immediately completed"): the web views after
// the one that answered, or that took a deferral, are not asked.
int RuntimeDouble::page_requests(HWND window, DoubleRequest request) {
  // Ids are 1, 2, 3… in call order. The outcome starts default-constructed and stays so until the
  // queued task settles it, so a test must pump before reading it.
  const int id = static_cast<int>(outcomes_.size()) + 1;
  outcomes_[id] = RequestOutcome{};
  post([this, id, window, request] {
    WebViewDouble* from = nullptr;
    // The last open web view made for the window wins.
    for (WebViewDouble* webview : webviews_)
      if (webview->window_ == window && !webview->closed_) from = webview;
    // No page there to ask: the outcome stays pending.
    if (from == nullptr) return;
    const std::string uri = normalized(request.url);
    std::vector<ComPtr<WebViewDouble>> asked;
    // "This event is by default raised for file, http, and https URI
    // schemes" (and custom schemes an app registers, which the shell does
    // not): a WebSocket's ws: or wss: request is never raised.
    const std::string scheme = uri.substr(0, uri.find(':'));
    // Only http, https and file requests are raised. Any other scheme, for example wss, goes to
    // the network with nobody asked.
    if (scheme != "http" && scheme != "https" && scheme != "file") {
      RequestOutcome network;
      network.fate = RequestOutcome::Fate::kNetwork;
      settle(id, network);
      return;
    }
    // A document's request is raised on its own web view alone. A worker's request goes to every
    // open web view with the same host, folder and process, in the order they were made.
    if (request.source == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) {
      if (from->filters_match(uri, request)) asked.push_back(ComPtr<WebViewDouble>::share(from));
    } else {
      for (WebViewDouble* webview : webviews_)
        if (!webview->closed_ && webview->host_ == from->host_ && webview->folder_ == from->folder_ &&
            webview->process_ == from->process_ && webview->filters_match(uri, request))
          asked.push_back(ComPtr<WebViewDouble>::share(webview));
    }
    // The args answer RequestedSourceKind only at web view level 22 or above.
    auto args = adopt(new ResourceRequestedArgs(uri, request, webview_level_ >= 22));
    int raised = 0;
    for (const auto& webview : asked) {
      ++raised;
      webview->resource_requested(args.get());
      // Stops at the first web view that answered or took a deferral. If the second of three
      // answers, for example, asked is 2.
      if (args->answered() || args->deferred()) break;
    }
    if (!args->deferred()) {
      settle(id, args->outcome(raised));
      return;
    }
    // A held request settles in a task posted after Complete, so the outcome changes only on a
    // later pump.
    args->when_completed(
        [this, id, args, raised] { post([this, id, args, raised] { settle(id, args->outcome(raised)); }); });
  });
  return id;
}

// An unknown id gives a default-constructed outcome that lasts as long as the program.
const RequestOutcome& RuntimeDouble::outcome(int id) const {
  static const RequestOutcome none;
  const auto found = outcomes_.find(id);
  return found != outcomes_.end() ? found->second : none;
}

// The first open web view made for the window answers; an empty map if there is none.
std::map<std::string, int> RuntimeDouble::settings_of(HWND window) const {
  for (const WebViewDouble* webview : webviews_)
    if (webview->window_ == window && !webview->closed_) return webview->settings();
  return {};
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2settings8
// "If CoreWebView2Setting.IsReputationCheckingRequired is true for any
// CoreWebView2 using the same user data folder, then SmartScreen is
// enabled"; a web view that never set it has the default, true.
bool RuntimeDouble::reputation_checking(const std::string& folder) const {
  for (const WebViewDouble* webview : webviews_) {
    if (webview->closed_ || webview->folder_ != folder) continue;
    const auto settings = webview->settings();
    // Every table starts with this key from default_settings, so at() finds it. A folder with no
    // open web view gives false.
    if (settings.at("IsReputationCheckingRequired") != FALSE) return true;
  }
  return false;
}

void RuntimeDouble::page_navigates(const std::string& url, bool from_frame) {
  if (newest_ == nullptr) return;
  // A frame navigation raises only FrameNavigationStarting; a top one runs the full sequence, not
  // user-initiated.
  if (from_frame)
    newest_->frame_navigate(url);
  else
    newest_->navigate(url, false);
}

void RuntimeDouble::page_opens(const std::string& url, bool from_frame, bool gesture) {
  if (newest_ != nullptr) newest_->open(url, from_frame, gesture);
}

void RuntimeDouble::top_navigated(const std::string& url, bool gesture) {
  // Like page_navigates for the top document, but with the gesture flag the test gives.
  if (newest_ != nullptr) newest_->navigate(url, gesture);
}

void RuntimeDouble::page_tapped(bool in_frame, const std::string& message) {
  if (newest_ != nullptr) newest_->tap(in_frame, message);
}

bool RuntimeDouble::is_unreachable(const std::string& url) const {
  for (const auto& prefix : unreachable_) {
    if (url.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

const DoubleDocument& RuntimeDouble::top_document() const {
  static const DoubleDocument none;
  // A default document lasting as long as the program stands in when no newest web view exists;
  // frame_document does the same.
  return newest_ != nullptr ? newest_->top_ : none;
}

const DoubleDocument& RuntimeDouble::frame_document() const {
  static const DoubleDocument none;
  return newest_ != nullptr ? newest_->frame_ : none;
}

HWND RuntimeDouble::page_window() const {
  HWND found = nullptr;
  // Looks through this thread's top-level windows for one with a page-class child and stops at the
  // first. A popup, being a top-level window itself, is not found this way.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND top, LPARAM out) {
        HWND child = FindWindowExW(top, nullptr, kPageClass, nullptr);
        if (child != nullptr) *reinterpret_cast<HWND*>(out) = child;
        return child == nullptr ? TRUE : FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace orvex::win32::testing
