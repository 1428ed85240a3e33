// The simulated window shell. It has no UI thread of its own: work posted to
// the UI thread runs at once on the caller, which keeps scenario runs
// deterministic.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/ports/window_shell.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window.h"

namespace orvex::sim {

class SimWindowShell final : public WindowShell {
 public:
  SimWindowShell(SimTrace& trace, SimScreens& screens);

  WindowCreateResult create_window(const WindowOptions& options) override;
  std::shared_ptr<Window> find_window(const std::string& label) override;
  void post_to_ui(std::function<void()> task) override;
  bool on_ui_thread() const override { return true; }
  BuiltinOrigin builtin_origin() const override { return {"orvex", "app"}; }
  void set_page_load_handler(
      std::function<void(const std::string&, const std::string&, PageLoadEvent)> handler) override;
  void restart() override;
  void exit(int code) override;

  // --- controls of the simulated world ---
  std::shared_ptr<SimWindow> sim_window(const std::string& label);
  std::shared_ptr<SimWindow> window_by_handle(NativeHandle handle);
  // The next creation of that label fails with the error text.
  void fail_next_create(const std::string& label, std::string error);
  // The window disappears, as if the user or the system destroyed it.
  void destroy(const std::string& label);
  // Runs the window's navigation handler for the URL; an allowed navigation
  // becomes the window's page and reports its loads. The request names the
  // window's page as its top document, with no input.
  std::optional<NavigationDecision> navigate(const std::string& label, const std::string& url);
  // The same with who asked as given (a frame navigating the top document,
  // a tap, a new-window request); a new-window request changes no page.
  std::optional<NavigationDecision> navigate(const std::string& label, const NavigationRequest& request);
  // A top-level navigation that is decided and, when allowed, commits no
  // page (connection refused, an error page): "failed" is reported and the
  // window keeps its page.
  std::optional<NavigationDecision> navigate_failing(const std::string& label, const std::string& url);
  void report_page_load(const std::string& label, const std::string& url, PageLoadEvent event);
  // Focus gained or lost, delivered to the window's focus handler.
  void report_focus(const std::string& label, bool focused);
  bool restart_requested() const;
  std::optional<int> exit_code() const;
  NativeHandle allocate_handle();
  // Told when one of the shell's windows takes the focus (the desktop makes
  // it the foreground window).
  void set_focus_listener(std::function<void(NativeHandle)> listener);

 private:
  SimTrace& trace_;
  SimScreens& screens_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SimWindow>> windows_;
  std::map<std::string, std::string> failing_creates_;
  std::function<void(const std::string&, const std::string&, PageLoadEvent)> page_load_handler_;
  bool restart_requested_ = false;
  std::optional<int> exit_code_;
  NativeHandle next_handle_ = 0x1000;
  std::function<void(NativeHandle)> focus_listener_;
};

}  // namespace orvex::sim
