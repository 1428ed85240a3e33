// What the window shell needs of the web view inside each window. Two kinds
// exist: WebView2 (where its SDK is found at build time) and the stand-in, a
// plain child window that only records what it is asked to do. Both keep the
// web view contract of core/ports/window_shell.h: the decision hears the top
// document's navigations and its new-window requests made with a gesture,
// never a frame's; page loads are reported once per committed navigation;
// scripts evaluated before the first document wait for it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/window_shell.h"

namespace orvex::win32 {

// Called on the UI thread.
struct WebViewEvents {
  std::function<NavigationDecision(const NavigationRequest& request)> on_navigation;
  std::function<void(const std::string& url, PageLoadEvent event)> on_page_load;
  std::function<void(bool focused)> on_focus_changed;
};

class WebView {
 public:
  virtual ~WebView() = default;
  // A main-frame navigation the shell starts; it passes the navigation
  // decision like any other.
  virtual void navigate(const std::string& url) = 0;
  virtual void evaluate_script(const std::string& script) = 0;
  // Fills the parent's client area.
  virtual void fit(const RECT& client) = 0;
  virtual void focus() = 0;
  // The parent window moved on the screen (pop-ups and input coordinates of
  // the web view follow it).
  virtual void parent_moved() = 0;
};

struct WebViewSettings {
  std::string label;
  std::optional<std::string> init_script;
  Rgba background;
  BuiltinOrigin builtin_origin;
  // The browser's launch arguments; every window of a process shares the first's.
  std::string browser_arguments;
  // WindowOptions::may_reach_loopback.
  std::function<bool(const std::string& requesting_url)> may_reach_loopback;
  // WindowOptions::loopback_ports.
  std::optional<std::vector<std::uint16_t>> loopback_ports;
  // WindowOptions::reputation_checking.
  bool reputation_checking = true;
};

class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  // Builds the web view inside the parent window; null with the error text
  // when it cannot start.
  virtual std::unique_ptr<WebView> create(HWND parent, const WebViewSettings& settings, WebViewEvents events,
                                          std::string& error) = 0;
  virtual BuiltinOrigin builtin_origin() const = 0;
  // Before the process ends for a restart: lets go of whatever the next
  // process needs free (the browser process of the user-data folder), within
  // a bound; true when nothing is left held.
  virtual bool release_browser() { return true; }
  // WindowShell::set_engine_update_handler: a web view whose engine can be
  // updated under it reports so here.
  virtual void set_engine_update_handler(std::function<void()> handler) { (void)handler; }
};

}  // namespace orvex::win32
