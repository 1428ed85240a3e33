// The one WebView2 environment of the process (one browser process, one
// user-data folder), which every window's controller is created from, and
// the failures on the way there.
//
// The runtime lets one browser process use a user-data folder, and that
// process outlives its host for a while: a shell started again at once (a
// restart, a new GPU setting) can find the old one still there. Creation
// that fails with the codes that say so (ERROR_INVALID_STATE, ERROR_BUSY)
// is tried again for a bounded time. A browser process that exits while
// the shell runs (a crash, ended by a person or a security tool, a runtime
// repair) takes every web view with it: the environment and every open web
// view are made again, a bounded number of times. Any other failure, or the
// bounds passed, goes to the failure handler once (which logs it, tells the
// user and ends the run); a blank web view is never left behind.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/ui_timer.h"
#include "platform/win32/webview_failure.h"

namespace orvex::win32 {

// `returned` is true for a failure that the window's creation also returns
// to its caller; false for one that comes later, from the runtime.
using WebView2FailureHandler = std::function<void(const std::string& reason, bool returned)>;

// Where the runtime comes from: the loader's two entry points. Tests put a
// double of the runtime in their place; the product always uses the loader.
struct WebView2Runtime {
  std::function<HRESULT(PCWSTR folder, LPWSTR* version)> browser_version;
  std::function<HRESULT(PCWSTR folder, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* options,
                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed)>
      create_environment;
};

// How long creation is tried again while the codes say the folder is still
// held, and how often a lost browser process is replaced in how long.
struct WebView2Bounds {
  std::chrono::milliseconds retry_for{15000};
  std::chrono::milliseconds retry_every{500};
  int recreations = 3;
  std::chrono::milliseconds recreation_window{std::chrono::minutes(10)};
};

// The codes with which the runtime says the user-data folder is still held
// by a browser process that is going away (or runs with other options).
bool is_transient_creation_failure(HRESULT result);

class WebView2Environment {
 public:
  // The user-data folder: nothing when it could not be told (creation then
  // fails with that reason rather than fall back to the runtime's default).
  WebView2Environment(std::optional<std::string> data_folder, WebView2FailureHandler on_failure,
                      WebView2Runtime runtime, WebView2Bounds bounds = {});

  // The first call asks the loader for an installed runtime, makes the
  // user-data folder and starts creating the environment with these browser
  // arguments; later calls do nothing. The reason when any of that failed,
  // now or before.
  std::optional<std::string> start(const std::wstring& browser_arguments);
  bool started() const { return started_; }

  // Runs the work once the environment exists (at once if it does); never
  // after a failure.
  void when_ready(std::function<void()> work);

  // Each open web view: `rebuild` runs when the environment is made again
  // (its controller is gone), `close` when the process lets the browser go;
  // the registration ends with `alive`.
  void add_view(std::weak_ptr<bool> alive, std::function<void()> rebuild, std::function<void()> close);
  // Counts up with every environment made: work begun for an older one is void.
  int generation() const { return generation_; }

  // A failure the runtime reported after start() returned: ends the run.
  void fail(WebViewStep step, HRESULT result);
  // A creation step failed with `result`: made again later when the code is
  // a transient one and the bound allows, otherwise the run ends.
  void retry_or_fail(WebViewStep step, HRESULT result);
  // A web view was made: a later held folder gets the whole retry time again.
  void settled() { retrying_since_.reset(); }
  // The browser process exited: the environment and every web view are made
  // again, unless that happened too often already (then the run ends).
  void browser_lost(const std::string& what);
  const std::optional<std::string>& failure() const { return failure_; }

  // Told of a runtime newer than the running one (NewBrowserVersionAvailable).
  void set_new_runtime_handler(std::function<void()> handler) { on_new_runtime_ = std::move(handler); }
  // Where recreations and retries are logged.
  void set_note(std::function<void(const std::string&)> note) { note_ = std::move(note); }

  // For a process about to end: closes every web view's controller, then
  // pumps this thread's messages until the browser process has exited or
  // the bound passes; true when it exited (or none was running). The next
  // process then finds the user-data folder free.
  bool release_browser(std::chrono::milliseconds bound);

  // Set once creation completed.
  ComPtr<ICoreWebView2Environment> environment;

 private:
  std::optional<std::string> fail_now(WebViewStep step, HRESULT result);
  HRESULT create();
  void created(int generation, HRESULT result, ICoreWebView2Environment* made);
  void make_again();
  void watch(ICoreWebView2Environment* made);

  std::optional<std::string> data_folder_;
  WebView2FailureHandler on_failure_;
  WebView2Runtime runtime_;
  WebView2Bounds bounds_;
  std::wstring browser_arguments_;
  bool started_ = false;
  bool creating_ = false;
  bool browser_exited_ = false;
  int generation_ = 0;
  std::optional<std::chrono::steady_clock::time_point> retrying_since_;
  std::deque<std::chrono::steady_clock::time_point> recreated_;
  std::optional<std::string> failure_;
  std::deque<std::function<void()>> waiting_;
  struct View {
    std::weak_ptr<bool> alive;
    std::function<void()> rebuild;
    std::function<void()> close;
  };
  std::vector<View> views_;
  std::function<void()> on_new_runtime_;
  std::function<void(const std::string&)> note_;
  UiTimer timer_;
};

// The loader's entry points, in the product.
WebView2Runtime loader_runtime();

}  // namespace orvex::win32
