// One shell window: a GTK top-level holding a WebKitGTK web view. Operations
// asked for off the UI thread are posted to it in order; queries asked for
// off the UI thread wait for the UI thread's answer (bounded).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ports/window.h"
#include "core/ports/window_shell.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace orvex::gtk {

class GtkWindowShell;

// Schemes whose main-frame navigations are decided when their response
// arrives (see decide_policy in the .cpp): web pages, built-in pages, and
// the documents a page makes itself (data:, blob:).
bool is_loadable_scheme(std::string_view scheme, std::string_view builtin_scheme);
// Schemes the web view handles itself without leaving the page's context.
bool is_inert_scheme(std::string_view scheme);
// The scheme of a URL, lower case; empty when there is none.
std::string scheme_of(std::string_view url);

class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  GtkWebWindow(GtkWindowShell& shell, const WindowOptions& options);
  ~GtkWebWindow() override;

  // Builds the widgets (UI thread). The error text on failure.
  std::optional<std::string> build(const WindowOptions& options);

  const std::string& label() const override { return label_; }
  bool show() override;
  bool hide() override;
  bool unminimize() override;
  bool set_focus() override;
  bool set_fullscreen(bool on) override;
  bool set_fullscreen_on(const ScreenInfo& screen) override;
  bool set_decorations(bool on) override;
  bool set_skip_taskbar(bool skip) override;
  bool set_always_on_top(bool on) override;
  bool set_shadow(bool on) override;
  bool set_min_size(std::optional<LogicalSize> size) override;
  bool set_position(PhysicalPosition position) override;
  bool set_position(LogicalPosition position) override;
  bool set_size(LogicalSize size) override;
  bool set_size(PhysicalSize size) override;
  bool center() override;
  bool close() override;

  std::optional<bool> is_visible() override;
  std::optional<bool> is_fullscreen() override;
  std::optional<PhysicalPosition> outer_position() override;
  std::optional<ScreenInfo> current_screen() override;

  bool load_builtin_page(std::string path) override;
  void evaluate_script(std::string script) override;
  std::optional<NativeHandle> native_handle() override;

  // --- signal handlers (UI thread) ---
  bool decide_policy(void* decision, int type);
  void load_changed(int event);
  // True when the failure is handled (no error page). `provisional`: it
  // failed before a new document committed.
  bool load_failed(const std::string& uri, bool interrupted, bool provisional);
  void new_window_requested(const std::string& url, bool user_gesture);
  // A trusted input event in the top-level document (the shell's own script
  // world reports it).
  void top_document_gesture();
  void focus_changed(bool focused);
  void destroyed();

 private:
  // Runs the operation on the UI thread: at once when already there.
  bool operate(std::function<void(GtkWebWindow&)> operation);
  template <typename T>
  std::optional<T> query(std::function<std::optional<T>(GtkWebWindow&)> question);

  int scale() const;
  void fill_monitor();
  // Full screen on that screen; false when it is not connected any more.
  bool fill_screen(const ScreenInfo& screen);
  // Asks for full screen now, on the X server's monitor `monitor` when the
  // window manager takes a monitor.
  void request_fullscreen(std::optional<int> monitor);
  void run_waiting_scripts();

  GtkWindowShell& shell_;
  std::string label_;
  std::string builtin_scheme_;
  // Who asks for a navigation of the top document now (see window_shell.h).
  NavigationRequest request_for(const std::string& url, bool user_initiated) const;
  // Whether WebKit marked the last navigation action for the URL as the user's.
  bool action_was_users(const std::string& url) const;
  void report_failed(const std::string& url);

  std::function<NavigationDecision(const NavigationRequest&)> on_navigation_;
  std::function<void(bool)> on_focus_changed_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool fullscreen_ = false;
  bool closed_ = false;
  WebKitUserContentManager* content_ = nullptr;
  // The main-frame URL the decision has seen in the current load.
  std::string decided_url_;
  // A committed top-level document whose "finished" is still to come.
  bool committed_ = false;
  std::string committed_url_;
  bool first_commit_seen_ = false;
  // Scripts evaluated before the first document existed.
  std::vector<std::string> waiting_scripts_;
  std::optional<std::chrono::steady_clock::time_point> last_top_gesture_;
  // The latest navigation actions (any frame's: WebKit names none), with
  // whether WebKit counted them as the user's.
  std::vector<std::pair<std::string, bool>> recent_actions_;
  // The position and size asked for last (logical pixels).
  std::optional<std::pair<int, int>> asked_position_;
  std::optional<std::pair<int, int>> asked_size_;
};

}  // namespace orvex::gtk
