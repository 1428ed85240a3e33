// A double of the WebView2 runtime for the adapter's tests under Wine, where
// no runtime exists: an environment, controller and web view on the SDK's own
// interfaces that raise the events the adapter listens to, in the order and
// on the thread Microsoft's documentation gives for the real runtime. Every
// event comes from a task posted to the UI thread's message queue, never from
// inside the call that caused it. There is no script engine: the "page" is
// played by the test through the methods below, and a document records which
// scripts were run in it.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/webview2/com_handler.h"
#include "platform/win32/webview2/webview2_environment.h"

namespace orvex::win32::testing {

class WebViewDouble;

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

  // The loader's two entry points, answered by this double.
  WebView2Runtime runtime();

  // Runs `task` from the UI thread's message loop, after what was posted before.
  void post(std::function<void()> task);
  // Nothing posted is waiting.
  bool idle() const { return tasks_.empty(); }
  void run_next();

  // The page's part, on the newest web view.
  void page_navigates(const std::string& url, bool from_frame);
  void page_opens(const std::string& url, bool from_frame, bool gesture);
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
  void made(WebViewDouble* webview) { newest_ = webview; }
  void ended(WebViewDouble* webview) {
    if (newest_ == webview) newest_ = nullptr;
  }

 private:
  std::string framed_page_;
  std::string frame_url_;
  std::vector<std::string> unreachable_;
  HWND queue_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::vector<HWND> popups_;
  WebViewDouble* newest_ = nullptr;
};

}  // namespace orvex::win32::testing
