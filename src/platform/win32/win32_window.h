// One top-level window with its web view. Operations run on the UI thread
// (directly when called there); the window's own state is only touched there.
#pragma once

#include <windows.h>

#include <memory>

#include "core/ports/window.h"
#include "core/ports/window_shell.h"
#include "platform/win32/webview.h"

namespace orvex::win32 {

class Win32WindowShell;

inline constexpr wchar_t kWindowClass[] = L"OrvexWindow";

class Win32Window final : public Window, public std::enable_shared_from_this<Win32Window> {
 public:
  Win32Window(Win32WindowShell& shell, const WindowOptions& options);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // On the UI thread: builds the native window and its web view and loads
  // the content. The error text on failure.
  std::optional<std::string> build(WebViewFactory& webviews, const std::string& first_url);

  const std::string& label() const override { return options_.label; }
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

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  template <typename Function>
  bool on_window(Function function);
  double scale() const;
  DWORD style_for_state() const;
  bool resize_inner(int width, int height);
  // A logical size asked for keeps its logical meaning on a monitor of
  // another scale: converted with the scale the window has now.
  bool fit_logical_size(double factor);
  LRESULT dpi_changed(WPARAM wparam, LPARAM lparam);
  // UI thread: borderless over the monitor's whole rectangle.
  bool enter_fullscreen(HWND window, HMONITOR monitor);

  Win32WindowShell& shell_;
  WindowOptions options_;
  HWND window_ = nullptr;
  std::unique_ptr<WebView> webview_;
  HBRUSH background_ = nullptr;
  bool decorations_ = true;
  bool fullscreen_ = false;
  RECT windowed_rect_{};
  std::optional<LogicalSize> min_size_;
  // The last size asked for in logical pixels, and the scale it was turned
  // into physical pixels with.
  std::optional<LogicalSize> logical_size_;
  double sized_scale_ = 1.0;
};

}  // namespace orvex::win32
