// The window shell on Win32: top-level windows holding a web view, the UI
// thread (the thread that built the shell) with its message loop, restart
// and exit.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/ports/single_instance.h"
#include "core/ports/window_shell.h"
#include "platform/win32/webview.h"

namespace orvex::win32 {

class Win32Window;

// The exit code with which the loop ends when a restart was asked for off
// the UI thread; the process entry then restarts.
inline constexpr int kRestartExitCode = 2147483647;

// How long a thread waits for the UI thread to answer a call before it goes
// on without the answer (as the Linux shell does).
inline constexpr std::chrono::milliseconds kUiCallLimit{5000};

// The scale factor of a monitor (1.0 at 96 DPI).
using MonitorScale = std::function<double(HMONITOR)>;

class Win32WindowShell final : public WindowShell {
 public:
  // Must be built on the thread that will run the message loop.
  explicit Win32WindowShell(WebViewFactory& webviews);
  ~Win32WindowShell() override;
  Win32WindowShell(const Win32WindowShell&) = delete;
  Win32WindowShell& operator=(const Win32WindowShell&) = delete;

  WindowCreateResult create_window(const WindowOptions& options) override;
  std::shared_ptr<Window> find_window(const std::string& label) override;
  void post_to_ui(std::function<void()> task) override;
  bool on_ui_thread() const override;
  BuiltinOrigin builtin_origin() const override;
  void set_page_load_handler(
      std::function<void(const std::string& label, const std::string& url, PageLoadEvent)> handler) override;
  void set_engine_update_handler(std::function<void()> handler) override {
    webviews_.set_engine_update_handler(std::move(handler));
  }
  void restart() override;
  void exit(int code) override;

  // What a restart does before the new process starts (release the
  // single-instance claim, so that the new process becomes the instance).
  void set_before_restart(std::function<void()> hook) { before_restart_ = std::move(hook); }
  // The shutdown steps (remove the tray icon...): run once, on whichever
  // way the process ends through the shell.
  void set_shutdown_steps(std::function<void()> steps) { shutdown_steps_ = std::move(steps); }
  // What a window's scale change is passed on to (set before any window exists).
  void set_display_change_hook(std::function<void()> hook) { display_change_hook_ = std::move(hook); }
  // A window's monitor changed its scale (UI thread).
  void display_changed() {
    if (display_change_hook_) display_change_hook_();
  }
  void run_shutdown_steps();
  // Ends the process with the code, after the shutdown steps. Tests replace
  // the ending itself (then this returns).
  void end_process(int code);
  void set_process_end(std::function<void(int code)> end) { process_end_ = std::move(end); }
  // The monitors' scale factors; tests give monitors different ones, which
  // Wine cannot.
  void set_monitor_scale(MonitorScale scale) { monitor_scale_ = std::move(scale); }
  double scale_of(HMONITOR monitor) const;
  void set_ui_call_limit(std::chrono::milliseconds limit) { ui_call_limit_ = limit; }
  // True when the loop ended with kRestartExitCode for a restart.
  bool restart_requested() const;
  // Releases what must go first, then starts this program again with the
  // command line it was given. False when it could not start.
  bool start_replacement();

  // Runs the function on the UI thread and returns its result: at once when
  // already there, else after the tasks posted before it. When the UI thread
  // does not answer within the limit the result is `fallback` (the function
  // still runs later, so it must own what it uses).
  template <typename Function, typename Result = decltype(std::declval<Function>()())>
  Result call_on_ui(Function function, Result fallback = Result{});

  // Queues the task for the UI thread; false when it cannot be delivered.
  bool try_post_to_ui(std::function<void()> task);

  void report_page_load(const std::string& label, const std::string& url, PageLoadEvent event);
  void forget(const std::string& label);
  // A built window was destroyed: the last one ends the loop.
  void window_destroyed(const std::string& label);

 private:
  static LRESULT CALLBACK dispatch_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted_tasks();

  WebViewFactory& webviews_;
  DWORD ui_thread_;
  HWND dispatcher_ = nullptr;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::map<std::string, std::shared_ptr<Win32Window>> windows_;
  std::function<void(const std::string&, const std::string&, PageLoadEvent)> page_load_handler_;
  std::function<void()> before_restart_;
  std::function<void()> shutdown_steps_;
  std::function<void()> display_change_hook_;
  std::once_flag shutdown_once_;
  std::function<void(int)> process_end_;
  MonitorScale monitor_scale_;
  std::chrono::milliseconds ui_call_limit_ = kUiCallLimit;
  bool restart_requested_ = false;
};

// The message loop of the UI thread.
class Win32EventLoop final : public EventLoop {
 public:
  explicit Win32EventLoop(Win32WindowShell& shell) : shell_(shell) {}
  int run(std::function<void()> ready, std::function<void()> on_exit) override;

 private:
  Win32WindowShell& shell_;
};

}  // namespace orvex::win32

#include <future>

namespace orvex::win32 {

template <typename Function, typename Result>
Result Win32WindowShell::call_on_ui(Function function, Result fallback) {
  if (on_ui_thread()) return function();
  auto promise = std::make_shared<std::promise<Result>>();
  auto future = promise->get_future();
  if (!try_post_to_ui(
          [promise, function = std::move(function)]() mutable { promise->set_value(function()); })) {
    return fallback;
  }
  // A UI thread stuck in a dialog or gone must not hold the caller (the
  // watchdog, the guards) for ever.
  if (future.wait_for(ui_call_limit_) != std::future_status::ready) return fallback;
  return future.get();
}

}  // namespace orvex::win32
