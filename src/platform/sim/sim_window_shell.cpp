/*
 * A simulated window shell that creates SimWindows, keeps them by label and replays navigation and
 * page-load events through registered callbacks. Each window gets a handle, a focus callback
 * forwarding to the current focus listener, a starting URL and a loader that turns built-in paths
 * into navigations on the same label. navigate() asks the window's on_navigation hook and records
 * the decision. For an allowed navigation in the same window, it also updates the URL and reports
 * started, then finished. Closed windows stay in the map, hidden from lookups, until destroy()
 * removes them. post_to_ui() runs the task at once on the calling thread.
 */
#include "platform/sim/sim_window_shell.h"

namespace orvex::sim {

SimWindowShell::SimWindowShell(SimTrace& trace, SimScreens& screens) : trace_(trace), screens_(screens) {}

NativeHandle SimWindowShell::allocate_handle() {
  std::lock_guard lock(mutex_);
  // Handles go up by 0x10 per call, including calls for creates that then fail.
  next_handle_ += 0x10;
  return next_handle_;
}

WindowCreateResult SimWindowShell::create_window(const WindowOptions& options) {
  // The handle is taken before locking, because allocate_handle() locks the same non-recursive
  // mutex.
  const NativeHandle handle = allocate_handle();
  std::shared_ptr<SimWindow> window;
  {
    std::lock_guard lock(mutex_);
    // An injected failure applies to that label only, is used up once, and is checked before the
    // label-taken test.
    if (auto failing = failing_creates_.find(options.label); failing != failing_creates_.end()) {
      std::string error = failing->second;
      failing_creates_.erase(failing);
      trace_.record("shell", "create " + options.label + " failed: " + error);
      return {nullptr, error};
    }
    // Closed windows still occupy their label until destroy() removes them.
    if (windows_.count(options.label) != 0) {
      trace_.record("shell", "create " + options.label + " failed: label taken");
      return {nullptr, "a window with the label `" + options.label + "` already exists"};
    }
    // The callback captures `this`, so the shell must outlive its windows. It copies the listener
    // under the shell lock and calls it afterwards, so the listener can use the shell freely.
    window = std::make_shared<SimWindow>(options, handle, trace_, screens_, [this](NativeHandle focused) {
      std::function<void(NativeHandle)> listener;
      {
        std::lock_guard listener_lock(mutex_);
        listener = focus_listener_;
      }
      if (listener) listener(focused);
    });
    windows_[options.label] = window;
  }
  std::string content;
  // Built-in content becomes scheme "://" host followed by the page path, the same form the loader
  // below builds.
  if (const auto* url = std::get_if<std::string>(&options.content)) {
    content = *url;
  } else {
    const auto origin = builtin_origin();
    content = origin.scheme + "://" + origin.host + std::get<BuiltinPage>(options.content).path;
  }
  window->set_url(content);
  // The label is captured by value rather than the window, so after close or destroy the
  // navigation finds nothing and does nothing.
  window->set_loader([this, label = options.label](const std::string& path) {
    const auto origin = builtin_origin();
    navigate(label, origin.scheme + "://" + origin.host + path);
  });
  // The state is read after construction, so the trace shows the rectangle with any full-screen
  // placement already applied.
  const auto state = window->state();
  trace_.record("shell", "create " + options.label + " \"" + options.title + "\" " + content + " at " +
                             std::to_string(state.x) + "," + std::to_string(state.y) + " size " +
                             std::to_string(state.width) + "x" + std::to_string(state.height) +
                             (options.fullscreen ? " fullscreen" : "") + (options.visible ? "" : " hidden"));
  return {window, {}};
}

std::shared_ptr<Window> SimWindowShell::find_window(const std::string& label) {
  return sim_window(label);
}

std::shared_ptr<SimWindow> SimWindowShell::sim_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  // A closed window counts as absent.
  if (found == windows_.end() || found->second->closed()) return nullptr;
  return found->second;
}

std::shared_ptr<SimWindow> SimWindowShell::window_by_handle(NativeHandle handle) {
  std::lock_guard lock(mutex_);
  for (const auto& [label, window] : windows_) {
    // Each window's own lock is taken while the shell lock is held, which fixes the lock order as
    // shell first, then window.
    if (!window->closed() && window->native_handle() == handle) return window;
  }
  return nullptr;
}

void SimWindowShell::post_to_ui(std::function<void()> task) {
  // The task runs synchronously, so effects posted to the UI are visible as soon as this returns.
  task();
}

void SimWindowShell::set_page_load_handler(
    std::function<void(const std::string&, const std::string&, PageLoadEvent)> handler) {
  std::lock_guard lock(mutex_);
  page_load_handler_ = std::move(handler);
}

void SimWindowShell::restart() {
  // The trace has its own lock, so recording before taking mutex_ is fine.
  trace_.record("shell", "restart");
  std::lock_guard lock(mutex_);
  restart_requested_ = true;
}

void SimWindowShell::exit(int code) {
  trace_.record("shell", "exit " + std::to_string(code));
  std::lock_guard lock(mutex_);
  exit_code_ = code;
}

void SimWindowShell::fail_next_create(const std::string& label, std::string error) {
  std::lock_guard lock(mutex_);
  failing_creates_[label] = std::move(error);
}

void SimWindowShell::destroy(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

std::optional<NavigationDecision> SimWindowShell::navigate(const std::string& label, const std::string& url) {
  auto window = sim_window(label);
  if (!window) return std::nullopt;
  NavigationRequest request;
  request.url = url;
  // The current URL serves as the top document for the request.
  request.top_document_url = window->state().url;
  return navigate(label, request);
}

std::optional<NavigationDecision> SimWindowShell::navigate(const std::string& label,
                                                           const NavigationRequest& request) {
  auto window = sim_window(label);
  if (!window) return std::nullopt;
  NavigationDecision decision = NavigationDecision::kAllow;
  // Without a hook, every navigation is allowed.
  if (window->options().on_navigation) decision = window->options().on_navigation(request);
  trace_.record("navigation " + label,
                std::string(request.new_window ? "new window " : "") + request.url +
                    (decision == NavigationDecision::kAllow ? " -> allowed" : " -> refused"));
  // Refused navigations and new-window requests leave the URL unchanged and report no page loads.
  if (decision == NavigationDecision::kAllow && !request.new_window) {
    window->set_url(request.url);
    report_page_load(label, request.url, PageLoadEvent::kStarted);
    report_page_load(label, request.url, PageLoadEvent::kFinished);
  }
  return decision;
}

std::optional<NavigationDecision> SimWindowShell::navigate_failing(const std::string& label,
                                                                   const std::string& url) {
  auto window = sim_window(label);
  if (!window) return std::nullopt;
  NavigationRequest request;
  request.url = url;
  request.top_document_url = window->state().url;
  NavigationDecision decision = NavigationDecision::kAllow;
  if (window->options().on_navigation) decision = window->options().on_navigation(request);
  trace_.record("navigation " + label,
                url + (decision == NavigationDecision::kAllow ? " -> allowed, failed" : " -> refused"));
  // A failed load leaves the URL as it was and reports only kFailed, with no kStarted.
  if (decision == NavigationDecision::kAllow) report_page_load(label, url, PageLoadEvent::kFailed);
  return decision;
}

void SimWindowShell::report_page_load(const std::string& label, const std::string& url, PageLoadEvent event) {
  std::function<void(const std::string&, const std::string&, PageLoadEvent)> handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is copied under the lock and called outside it, so it may call back into the
    // shell.
    handler = page_load_handler_;
  }
  if (handler) handler(label, url, event);
}

void SimWindowShell::report_focus(const std::string& label, bool focused) {
  auto window = sim_window(label);
  // Only the window's on_focus_changed is called; the window's focused state and the focus
  // listener are left untouched.
  if (window && window->options().on_focus_changed) window->options().on_focus_changed(focused);
}

void SimWindowShell::set_focus_listener(std::function<void(NativeHandle)> listener) {
  std::lock_guard lock(mutex_);
  focus_listener_ = std::move(listener);
}

bool SimWindowShell::restart_requested() const {
  std::lock_guard lock(mutex_);
  return restart_requested_;
}

// This stays empty until exit() is called, and a later call overwrites the code.
std::optional<int> SimWindowShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

}  // namespace orvex::sim
