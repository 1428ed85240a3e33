// The window shell on a Linux desktop: GTK 3 top-level windows, each holding
// one WebKitGTK web view, all sharing one web context; the GLib main loop is
// the shell's event loop.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ports/single_instance.h"
#include "core/ports/window_shell.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvex::gtk {

class GtkWebWindow;
class RandrWatch;

// Where the built-in pages live: "orvex://app/<path>". A custom scheme is a
// secure context and cannot be reached from the network.
inline constexpr char kBuiltinScheme[] = "orvex";
inline constexpr char kBuiltinHost[] = "app";

class GtkWindowShell final : public WindowShell, public EventLoop {
 public:
  // Call after gtk_init, on the thread that will run the loop.
  GtkWindowShell();
  ~GtkWindowShell() override;
  GtkWindowShell(const GtkWindowShell&) = delete;
  GtkWindowShell& operator=(const GtkWindowShell&) = delete;

  // WindowShell.
  WindowCreateResult create_window(const WindowOptions& options) override;
  std::shared_ptr<Window> find_window(const std::string& label) override;
  // Every window the shell holds now.
  std::vector<std::shared_ptr<Window>> windows();
  void post_to_ui(std::function<void()> task) override;
  bool on_ui_thread() const override;
  BuiltinOrigin builtin_origin() const override { return {kBuiltinScheme, kBuiltinHost}; }
  void set_page_load_handler(
      std::function<void(const std::string&, const std::string&, PageLoadEvent)> handler) override;
  void restart() override;
  void exit(int code) override;

  // EventLoop.
  int run(std::function<void()> ready, std::function<void()> on_exit) override;

  // Runs before a restart starts the new process: gives up the
  // single-instance claim and whatever else the new process must find free.
  void set_before_restart(std::function<void()> hook) { before_restart_ = std::move(hook); }
  // True when the loop ended for a restart asked for off the UI thread.
  bool restart_pending() const { return restart_pending_.load(); }
  // Releases the claim and starts this executable again with the arguments
  // the process was started with. True when the new process started.
  bool start_again();
  void set_arguments(std::vector<std::string> argv) { argv_ = std::move(argv); }

  // --- used by the windows ---
  void report_page_load(const std::string& label, const std::string& url, PageLoadEvent event);
  void forget(const std::string& label);
  WebKitWebContext* context() const { return context_; }

 private:
  std::thread::id ui_thread_;
  WebKitWebContext* context_ = nullptr;
  unsigned long monitors_watch_ = 0;
  std::unique_ptr<RandrWatch> randr_watch_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkWebWindow>> windows_;
  std::function<void(const std::string&, const std::string&, PageLoadEvent)> page_load_handler_;
  std::function<void()> before_restart_;
  std::vector<std::string> argv_;
  std::atomic<bool> restart_pending_{false};
  std::atomic<bool> running_{false};
  int exit_code_ = 0;
};

}  // namespace orvex::gtk
