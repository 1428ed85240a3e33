// The webview window shell: labelled windows, the UI thread and its event
// loop, the application-wide page-load hook, restart and exit.
//
// What every web view promises (WebKitGTK, WebView2, the Windows stand-in;
// tests/webview_contract checks each of them against this list):
//
// Creation. create_window() builds the window and its web view and starts
// loading the content. It fails (null window, error text) when the label is
// taken or the web view cannot start; a web view that fails to start later,
// asynchronously, makes itself known through the adapter's own start-up
// failure path, never as a window that silently stays blank.
//
// Navigation decision. `on_navigation` is consulted on the UI thread before
// every navigation of the top-level document (links, location changes,
// forms, the content the window was created with), and for new-window
// requests (below), with who asked for it (NavigationRequest). kRefuse
// leaves the page where it is, with its state. A navigation of any frame
// other than the top-level document never reaches the decision: a frame may
// load ordinary pages inside itself, but a command URL or an address to
// hand to the system that a frame asks for is refused without the decision
// hearing of it.
//
// Who asked. A frame that navigates the top-level document (top.location,
// a link or form with target=_top, window.open(url, '_top')) reaches the
// decision as a top-level navigation like the document's own: the request
// then names the committed top-level document (`top_document_url`, which
// the frame cannot change) and says no top-document gesture unless the top
// document itself saw trusted input. Input inside a frame is never a gesture
// of the top document. `top_document_url` is empty before the first
// document commits (the window's own content). Every top-level navigation is
// decided, whatever its scheme: data:, blob: and about: as well.
//
// New windows. No window opens that the shell does not govern: a new-window
// request (window.open, a link with a target of its own) goes to the
// decision with its URL (new_window set) when the top-level document asked
// for it during a user gesture, and is dropped otherwise; no window opens
// either way.
//
// Page loads. For every navigation of the top-level document that is
// allowed and commits, the page-load handler hears "started" once, when the
// new document commits, then "finished" once, when that document has
// loaded, both with the document's URL. A navigation the decision refused,
// or one replaced before it committed, reports nothing.
//
// A failed page is not a page. An allowed top-level navigation that commits
// no page of its own (connection refused, a network error, an error page
// the engine shows in its place) reports "failed" once, with the URL asked
// for, and neither "started" nor "finished". An HTTP response with an error
// status is the server's own page, not a failure; a navigation replaced or
// stopped before it committed reports nothing. A script evaluated before the
// first document waits for a real document; an error page is not one.
//
// Scripts. `init_script` is registered before the first navigation starts
// and runs as plain script text (not through eval, so a page whose
// Content-Security-Policy lacks 'unsafe-eval' still gets it) at the start of
// every top-level document, before the page's own scripts, and never in
// frames. Window::evaluate_script() asked for before the first document
// exists waits for it instead of running in the empty initial document.
//
// Focus. A window created with `focused` holds the keyboard focus in its page
// area without a click (a key press reaches the page), and `on_focus_changed`
// reports the window gaining and losing focus from its first showing on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/ports/geometry.h"
#include "core/ports/window.h"

namespace orvex {

enum class NavigationDecision { kAllow, kRefuse };

enum class PageLoadEvent { kStarted, kFinished, kFailed };

// A navigation the decision is asked about, and who asked for it.
struct NavigationRequest {
  std::string url;
  // A new-window request (window.open, a target of its own, a middle click).
  bool new_window = false;
  // The committed top-level document when the request was made, as the web
  // view knows it; empty before the first document commits.
  std::string top_document_url;
  // The top-level document itself saw a trusted input event (pointer, key,
  // touch) within the last second; input inside a frame does not count.
  bool top_document_gesture = false;
  // The engine marked the navigation as started by the user (which a tap
  // inside a frame also does).
  bool user_initiated = false;
};

// The scheme and host under which the adapter serves the shell's built-in
// pages (for example a custom scheme on Linux, a host of our own on Windows).
struct BuiltinOrigin {
  std::string scheme;  // lower case, without ":"
  std::string host;    // lower case
};

struct BuiltinPage {
  std::string path;  // "/index.html"
};

struct WindowOptions {
  std::string label;
  std::string title;
  // Either a URL or a path of the embedded assets ("/index.html").
  std::variant<std::string, BuiltinPage> content;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalPosition> position;
  bool fullscreen = false;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focused = true;
  Rgba background{255, 255, 255, 255};
  // Runs at the start of every top-level document, main frame only (see
  // the contract above for its timing).
  std::optional<std::string> init_script;
  // Consulted before every navigation of the top-level document and for
  // every new-window request it makes with a user gesture; runs on the UI
  // thread.
  std::function<NavigationDecision(const NavigationRequest& request)> on_navigation;
  // Focus gained (true) or lost (false); runs on the UI thread.
  std::function<void(bool focused)> on_focus_changed;
  // Additional browser arguments; every window of one process gets the same.
  std::string browser_arguments;
  // Asked when a page in the window (any frame, given by its URL) wants to
  // reach the loopback address space and the web view leaves that to the
  // application (local network access); true grants it. Unset, or false: the
  // web view's own default stands. Runs on the UI thread.
  std::function<bool(const std::string& requesting_url)> may_reach_loopback;
  // Unset: the web view's own rule for requests to services on this
  // machine. Set: every request a page of the window makes (any frame, any
  // kind: documents, scripts, fetches, form posts, sockets) to a loopback or
  // wildcard address (127.0.0.0/8, localhost and its subdomains, [::1],
  // 0.0.0.0, [::], IPv4-mapped forms) is refused unless it goes to
  // http://127.0.0.1 on one of these ports. Addresses are judged as written;
  // a public name that resolves to a loopback address is the web view's
  // own local network check's affair.
  std::optional<std::vector<std::uint16_t>> loopback_ports;
  // The web view asks its reputation service (SmartScreen on WebView2) about
  // the pages it shows and the files it would download. Where the service
  // is shared by all windows of the process (WebView2: one user-data
  // folder), it runs while any open window asks for it. A web view without
  // such a service has nothing to switch.
  bool reputation_checking = true;
};

struct WindowCreateResult {
  std::shared_ptr<Window> window;  // null on failure
  std::string error;               // the shell's error text on failure
};

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Builds a window; fails when the label is taken or the webview cannot start.
  virtual WindowCreateResult create_window(const WindowOptions& options) = 0;
  // The window with that label, or null when it does not exist (any more).
  virtual std::shared_ptr<Window> find_window(const std::string& label) = 0;

  // Runs the task on the UI thread, after the tasks posted before it.
  virtual void post_to_ui(std::function<void()> task) = 0;
  virtual bool on_ui_thread() const = 0;

  virtual BuiltinOrigin builtin_origin() const = 0;

  // Called on the UI thread for the "started" and "finished" notification of
  // every page load in any window (label, URL), as the contract above says:
  // once each per committed top-level navigation, nothing for refused ones;
  // "failed" once for an allowed one that committed no page of its own.
  virtual void set_page_load_handler(
      std::function<void(const std::string& label, const std::string& url, PageLoadEvent)> handler) = 0;

  // Called (on the UI thread) when a newer version of the web engine was
  // installed that only a new process would use. A web view whose engine
  // updates with the system's packages never calls it.
  virtual void set_engine_update_handler(std::function<void()> handler) { (void)handler; }

  // Restart with the same arguments. On the UI thread: shut down, start the
  // new process, exit 0. Elsewhere: mark the run for restart and end the loop
  // with 2147483647; the restart follows the shutdown steps.
  virtual void restart() = 0;
  // Ends the event loop with the exit code.
  virtual void exit(int code) = 0;
};

}  // namespace orvex
