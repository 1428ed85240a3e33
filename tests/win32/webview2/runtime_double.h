// A double of the WebView2 runtime for the adapter's tests under Wine, where
// no runtime exists: an environment, controller and web view on the SDK's own
// interfaces that raise the events the adapter listens to, in the order and
// on the thread Microsoft's documentation gives for the real runtime. Every
// event comes from a task posted to the UI thread's message queue, never from
// inside the call that caused it. There is no script engine: the "page" is
// played by the test through the methods below, and a document records which
// scripts were run in it; the page's requests for resources are answered by
// the app's handlers or go to a network the double only records.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_environment.h"

namespace orvex::win32::testing {

class WebViewDouble;
class EnvironmentDouble;

// A request a page makes: the runtime raises WebResourceRequested for it on
// the web views whose filters match, and what their handlers answer
// decides it.
struct DoubleRequest {
  std::string url;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
  // Who asks: the document (with its dedicated workers and frames), or a
  // shared or service worker, which belongs to no one web view.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source =
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  // Asked by a frame of another origin than the top document's.
  bool foreign_frame = false;
};

// What became of a request.
struct RequestOutcome {
  enum class Fate {
    kPending,   // not handled yet, or a handler holds a deferral
    kAnswered,  // completed with the response a handler set
    kNetwork,   // no handler set a response: it went to the network
  };
  Fate fate = Fate::kPending;
  int status = 0;
  std::string reason;
  std::string headers;
  std::string body;
  // How many web views' handlers were asked.
  int asked = 0;
};

// The options a browser process was started with: another environment on
// its user-data folder must bring the same, or its controllers fail.
struct DoubleOptions {
  std::string arguments;
  std::string language;
  std::string target_version;
  bool operator==(const DoubleOptions&) const = default;
};

// One browser process per user-data folder, shared by every environment
// (of any host process) made on that folder. It outlives its last
// controller for a while (`linger`); a host process that ends without
// closing its controllers leaves it dying, refusing everyone until it exits.
struct BrowserProcess {
  enum class State { kRunning, kLingering, kDying };
  int id = 0;
  DoubleOptions options;
  State state = State::kRunning;
  int controllers = 0;
};

// One document of the top level or of its frame, and what ran in it.
struct DoubleDocument {
  int id = 0;
  std::string url;
  std::vector<std::string> created_scripts;  // scripts run at its creation
  std::vector<std::string> executed;         // scripts ExecuteScript ran in it
  bool error_page = false;                   // the runtime's error page in place of the page
};

class RuntimeDouble {
 public:
  // `framed_page` is the URL whose document holds a frame from another
  // origin, whose document is at `frame_url`.
  explicit RuntimeDouble(std::string framed_page, std::string frame_url = "http://localhost:3031/frame");
  ~RuntimeDouble();
  RuntimeDouble(const RuntimeDouble&) = delete;
  RuntimeDouble& operator=(const RuntimeDouble&) = delete;

  // The loader's two entry points, answered by this double for one host
  // process (a WebView2Factory stands for one run of the shell).
  WebView2Runtime runtime(int host = 1);

  // --- the runtime's knobs ----------------------------------------------
  // The newest ICoreWebView2SettingsN a web view answers (1 to 9).
  void set_settings_level(int level) { settings_level_ = level; }
  // put_<name> fails with E_FAIL.
  void refuse_setting(const std::string& name) { refused_settings_.push_back(name); }
  // The next controller creation fails with this code.
  void controller_fails_next(HRESULT result) { next_controller_failure_ = result; }
  // How long a browser process outlives its last host.
  void set_linger(std::chrono::milliseconds linger) { linger_ = linger; }
  // The newest ICoreWebView2_N a web view answers: 4, or 22 (with
  // AddWebResourceRequestedFilterWithRequestSourceKinds, 1.0.2365 on).
  void set_webview_level(int level) { webview_level_ = level; }

  // --- the machine's part ------------------------------------------------
  // The host process ended without closing anything (as _Exit leaves it).
  void host_ends(int host);
  // The browser process of every folder exits: ProcessFailed
  // (BROWSER_PROCESS_EXITED) on each web view, whose controllers close, then
  // BrowserProcessExited (FAILED) on each environment.
  void browser_dies();
  // ProcessFailed of this kind on the newest web view.
  void process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // A newer runtime was installed: NewBrowserVersionAvailable on every environment.
  void new_runtime_installed();

  // --- what can be seen --------------------------------------------------
  bool browser_running(const std::string& folder) const { return processes_.count(folder) != 0; }
  // The options of every browser process started, in order.
  const std::vector<DoubleOptions>& browser_starts() const { return browser_starts_; }
  // The settings of the newest web view (name -> value), with the
  // runtime's documented defaults for those never set.
  std::map<std::string, int> settings() const;
  // The settings of the web view in this window.
  std::map<std::string, int> settings_of(HWND window) const;
  // SmartScreen runs for a user-data folder while any open web view on it
  // requires reputation checking (one that never set it does).
  bool reputation_checking(const std::string& folder) const;
  // Browser dialogs drawn over the page, and downloads saved.
  int dialogs_shown() const { return dialogs_shown_; }
  int downloads_saved() const { return downloads_saved_; }
  // Reload() calls on every web view.
  int reloads() const { return reloads_; }
  // Controllers created, over every host.
  int controllers_made() const { return controllers_made_; }
  // The colour each controller's page area had from its creation on
  // (white unless given with the creation).
  const std::vector<COREWEBVIEW2_COLOR>& first_paints() const { return first_paints_; }
  // A runtime event or completion is being handled now (the app is inside
  // one of its handlers).
  bool in_handler() const { return in_task_ > 0; }

  // Runs `task` from the UI thread's message loop, after what was posted before.
  void post(std::function<void()> task);
  // The same, once `delay` has passed.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);
  void run_timer(UINT_PTR id);
  // Nothing posted is waiting.
  bool idle() const { return tasks_.empty(); }
  void run_next();

  // The page's part, on the newest web view.
  void page_navigates(const std::string& url, bool from_frame);
  void page_opens(const std::string& url, bool from_frame, bool gesture);
  // The page has a beforeunload handler and navigates (script-initiated).
  void page_leaves(const std::string& url);
  // The page starts a download (a link with download, a file response).
  void page_downloads(const std::string& url);
  // A page of the web view in this window (or a worker it started) asks for
  // a resource; the id names its outcome.
  int page_requests(HWND window, DoubleRequest request);
  const RequestOutcome& outcome(int id) const;
  // The top document navigates, asked for by itself or by its frame
  // (top.location); `gesture`: the runtime marks it as user-initiated.
  void top_navigated(const std::string& url, bool gesture);
  // A trusted tap on the top document, or inside its frame (see WebViewDouble::tap).
  void page_tapped(bool in_frame, const std::string& message);
  // From now on nothing answers at addresses that start with the prefix.
  void unreachable(std::string prefix) { unreachable_.push_back(std::move(prefix)); }
  bool is_unreachable(const std::string& url) const;
  const DoubleDocument& top_document() const;
  const DoubleDocument& frame_document() const;
  // The window the controller hosts its page in, which holds the focus when the page has it.
  HWND page_window() const;
  // Windows the runtime opened for the page (a new-window request nobody handled).
  int popups() const { return static_cast<int>(popups_.size()); }

  const std::string& framed_page() const { return framed_page_; }
  const std::string& frame_url() const { return frame_url_; }
  void opened_popup(HWND popup) { popups_.push_back(popup); }
  void made(WebViewDouble* webview);
  void ended(WebViewDouble* webview);
  void made(EnvironmentDouble* environment) { environments_.push_back(environment); }
  void ended(EnvironmentDouble* environment);
  // A controller for `folder` with these options: S_OK, or why not.
  HRESULT attach(const std::string& folder, const DoubleOptions& options, int& process);
  void detach(const std::string& folder, int process);
  int settings_level() const { return settings_level_; }
  int webview_level() const { return webview_level_; }
  void settle(int id, RequestOutcome outcome) { outcomes_[id] = std::move(outcome); }
  bool setting_refused(const std::string& name) const;
  void dialog_shown() { ++dialogs_shown_; }
  void download_saved() { ++downloads_saved_; }
  void reloaded() { ++reloads_; }
  void first_painted(COREWEBVIEW2_COLOR colour) { first_paints_.push_back(colour); }
  HRESULT take_controller_failure();

 private:
  void exit_later(const std::string& folder, int id);
  void exit_now(const std::string& folder, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind);

  std::string framed_page_;
  std::string frame_url_;
  std::vector<std::string> unreachable_;
  HWND queue_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::vector<HWND> popups_;
  WebViewDouble* newest_ = nullptr;
  std::vector<WebViewDouble*> webviews_;
  std::vector<EnvironmentDouble*> environments_;
  std::map<std::string, BrowserProcess> processes_;
  std::vector<DoubleOptions> browser_starts_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
  int next_process_ = 1;
  int settings_level_ = 9;
  int webview_level_ = 4;
  std::map<int, RequestOutcome> outcomes_;
  std::vector<std::string> refused_settings_;
  std::chrono::milliseconds linger_{300};
  int dialogs_shown_ = 0;
  int downloads_saved_ = 0;
  int reloads_ = 0;
  int controllers_made_ = 0;
  int in_task_ = 0;
  HRESULT next_controller_failure_ = S_OK;
  std::vector<COREWEBVIEW2_COLOR> first_paints_;
};

}  // namespace orvex::win32::testing
