// The stand-in web view for builds without WebView2: a plain child window in
// the web view's place. It runs no page, but keeps the web view contract
// (core/ports/window_shell.h) as the runtime does on every point a page
// could observe: it consults the navigation decision for the top document's
// navigations only, reports page loads, holds scripts evaluated before the
// first document, and records the scripts and navigations it is given.
//
// Test-only channel: when the environment names a record file in
// ORVEX_STANDIN_RECORD, every step is appended there as one line, and a
// WM_COPYDATA message of kind kStandInCommand sent to the stand-in's window
// (class kStandInClass, titled with the window's label) holding UTF-8 text
// makes the page act as a page script would:
//   "navigate <url>"         the top document navigates there
//   "tap-navigate <url>"     the same while it handles a tap on itself
//   "frame-navigate <url>"   a frame navigates itself there
//   "frame-navigate-top <url>" a frame navigates the top document there
//   "frame-tap-navigate-top <url>" the same while it handles a tap on itself
//   "frame-tap-blob-top <url>" the same with a blob: page the frame made
//   "open <url>"             the top document calls window.open, no gesture
//   "open-gesture <url>"     the same during a user gesture (a tap on it)
//   "frame-open <url>"       a frame calls window.open, no gesture
//   "frame-open-gesture <url>" a frame calls window.open during a gesture
//   "unreachable <prefix>"   from now on nothing answers at addresses that
//                            start with the prefix: their loads fail
// Without the variable the channel does not exist.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/win32/webview.h"

namespace orvex::win32 {

inline constexpr wchar_t kStandInClass[] = L"OrvexStandInWebView";
inline constexpr ULONG_PTR kStandInCommand = 0x4F525658;  // "ORVX"

class StandInWebViewFactory final : public WebViewFactory {
 public:
  // `record_file`: the test channel's record, nothing to leave it closed.
  explicit StandInWebViewFactory(std::optional<std::string> record_file);

  std::unique_ptr<WebView> create(HWND parent, const WebViewSettings& settings, WebViewEvents events,
                                  std::string& error) override;
  BuiltinOrigin builtin_origin() const override;

 private:
  // The record every window of this factory writes to.
  std::shared_ptr<class StandInRecord> record_;
};

}  // namespace orvex::win32
