#include "platform/win32/win32_window.h"

#include <dwmapi.h>

#include <cmath>

#include "platform/win32/win32_screens.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_shell.h"

namespace orvex::win32 {
namespace {

constexpr DWORD kDecoratedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kBorderlessStyle = WS_POPUP;

int rounded(double value) {
  return static_cast<int>(std::lround(value));
}

ATOM register_window_class(WNDPROC procedure) {
  static const ATOM kClass = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The icon group every window and the tray use.
    window_class.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512));
    window_class.hIconSm = window_class.hIcon;
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class);
  }();
  return kClass;
}

}  // namespace

Win32Window::Win32Window(Win32WindowShell& shell, const WindowOptions& options)
    : shell_(shell),
      options_(options),
      decorations_(options.decorations),
      min_size_(options.min_inner_size) {}

Win32Window::~Win32Window() {
  webview_.reset();
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (background_ != nullptr) DeleteObject(background_);
}

std::optional<std::string> Win32Window::build(WebViewFactory& webviews, const std::string& first_url) {
  if (register_window_class(window_procedure) == 0) return "the window class cannot be registered";
  const auto& colour = options_.background;
  background_ = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));

  // Sizes are logical: convert with the scale of the monitor the window
  // starts on (the primary when no position is given).
  POINT origin{0, 0};
  if (options_.position) origin = POINT{rounded(options_.position->x), rounded(options_.position->y)};
  const double start_scale = shell_.scale_of(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY));
  DWORD style = style_for_state();
  if (!options_.resizable && decorations_) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  DWORD ex_style = options_.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (options_.always_on_top) ex_style |= WS_EX_TOPMOST;
  RECT frame{0, 0, 800, 600};
  if (options_.inner_size) {
    frame.right = rounded(options_.inner_size->width * start_scale);
    frame.bottom = rounded(options_.inner_size->height * start_scale);
  }
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int x = options_.position ? rounded(options_.position->x * start_scale) : CW_USEDEFAULT;
  const int y = options_.position ? rounded(options_.position->y * start_scale) : CW_USEDEFAULT;
  window_ = CreateWindowExW(ex_style, kWindowClass, widen(options_.title).c_str(), style, x, y,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ == nullptr)
    return "the window cannot be created (error " + std::to_string(GetLastError()) + ")";

  WebViewSettings settings{options_.label, options_.init_script, options_.background,
                           webviews.builtin_origin(), options_.browser_arguments};
  settings.may_reach_loopback = options_.may_reach_loopback;
  settings.loopback_ports = options_.loopback_ports;
  settings.reputation_checking = options_.reputation_checking;
  WebViewEvents events;
  events.on_navigation = options_.on_navigation;
  events.on_focus_changed = options_.on_focus_changed;
  events.on_page_load = [this](const std::string& url, PageLoadEvent event) {
    shell_.report_page_load(options_.label, url, event);
  };
  std::string error;
  webview_ = webviews.create(window_, settings, std::move(events), error);
  if (!webview_) return error.empty() ? std::string("the web view cannot start") : error;

  if (options_.fullscreen) set_fullscreen(true);
  if (options_.visible) {
    ShowWindow(window_, options_.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (options_.focused) SetForegroundWindow(window_);
  }
  webview_->navigate(first_url);
  return std::nullopt;
}

template <typename Function>
bool Win32Window::on_window(Function function) {
  // The task holds the window: a call that runs out of time leaves it to run
  // later, maybe after the shell has let go of the window.
  return shell_.call_on_ui([self = shared_from_this(), function]() -> bool {
    return self->window_ != nullptr && function(self->window_);
  });
}

double Win32Window::scale() const {
  return window_ == nullptr ? 1.0 : shell_.scale_of(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
}

DWORD Win32Window::style_for_state() const {
  DWORD style = WS_CLIPCHILDREN | ((fullscreen_ || !decorations_) ? kBorderlessStyle : kDecoratedStyle);
  if (window_ != nullptr && IsWindowVisible(window_)) style |= WS_VISIBLE;
  return style;
}

bool Win32Window::show() {
  return on_window([](HWND window) {
    ShowWindow(window, SW_SHOW);
    return true;
  });
}

bool Win32Window::hide() {
  return on_window([](HWND window) {
    ShowWindow(window, SW_HIDE);
    return true;
  });
}

bool Win32Window::unminimize() {
  return on_window([](HWND window) {
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    return true;
  });
}

bool Win32Window::set_focus() {
  return on_window([this](HWND window) {
    const bool foreground = SetForegroundWindow(window) != 0;
    if (webview_) webview_->focus();
    return foreground;
  });
}

bool Win32Window::enter_fullscreen(HWND window, HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return false;
  // A window already full screen keeps the windowed rectangle it had before.
  if (!fullscreen_) GetWindowRect(window, &windowed_rect_);
  fullscreen_ = true;
  SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style_for_state()));
  const RECT& area = info.rcMonitor;
  return SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED) != 0;
}

bool Win32Window::set_fullscreen(bool on) {
  return on_window([this, on](HWND window) {
    if (on == fullscreen_) return true;
    if (on) return enter_fullscreen(window, MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    fullscreen_ = false;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style_for_state()));
    const RECT& area = windowed_rect_;
    return SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED) != 0;
  });
}

// The monitor is looked up by the screen's rectangle, not by where the
// window is: a move asked for just before may not have reached the window
// yet, and the window may sit across two monitors.
bool Win32Window::set_fullscreen_on(const ScreenInfo& screen) {
  return on_window([this, screen](HWND window) {
    const RECT rect{screen.x, screen.y, screen.x + static_cast<LONG>(screen.width),
                    screen.y + static_cast<LONG>(screen.height)};
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info) || !EqualRect(&info.rcMonitor, &rect)) {
      monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    }
    return enter_fullscreen(window, monitor);
  });
}

bool Win32Window::set_decorations(bool on) {
  return on_window([this, on](HWND window) {
    decorations_ = on;
    if (fullscreen_) return true;  // applies when full screen ends
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style_for_state()));
    return SetWindowPos(window, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED) != 0;
  });
}

bool Win32Window::set_skip_taskbar(bool skip) {
  return on_window([skip](HWND window) {
    const auto before = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    const DWORD after = skip ? ((before | WS_EX_TOOLWINDOW) & ~static_cast<DWORD>(WS_EX_APPWINDOW))
                             : ((before | WS_EX_APPWINDOW) & ~static_cast<DWORD>(WS_EX_TOOLWINDOW));
    if (after == before) return true;
    // The taskbar reads these styles only when a window is shown, and the
    // caption's size changes with them: hide, change, recompute the frame,
    // show again.
    const bool visible = IsWindowVisible(window) != 0;
    if (visible) ShowWindow(window, SW_HIDE);
    SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(after));
    const bool framed =
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED) != 0;
    if (visible) ShowWindow(window, SW_SHOWNA);
    return framed;
  });
}

bool Win32Window::set_always_on_top(bool on) {
  return on_window([on](HWND window) {
    return SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) != 0;
  });
}

bool Win32Window::set_shadow(bool on) {
  return on_window([on](HWND window) {
    // An undecorated window gets the system's shadow from a one-pixel frame
    // extended into the client area; no frame, no shadow.
    const MARGINS margins = on ? MARGINS{1, 1, 1, 1} : MARGINS{0, 0, 0, 0};
    return SUCCEEDED(DwmExtendFrameIntoClientArea(window, &margins));
  });
}

bool Win32Window::set_min_size(std::optional<LogicalSize> size) {
  return on_window([this, size](HWND) {
    min_size_ = size;
    return true;
  });
}

bool Win32Window::set_position(PhysicalPosition position) {
  return on_window([this, position](HWND window) {
    const bool moved = SetWindowPos(window, nullptr, position.x, position.y, 0, 0,
                                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
    fit_logical_size(scale());
    return moved;
  });
}

bool Win32Window::set_position(LogicalPosition position) {
  return on_window([this, position](HWND window) {
    const double factor = scale();
    const bool moved =
        SetWindowPos(window, nullptr, rounded(position.x * factor), rounded(position.y * factor), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
    fit_logical_size(scale());
    return moved;
  });
}

bool Win32Window::fit_logical_size(double factor) {
  if (!logical_size_ || fullscreen_ || factor == sized_scale_) return true;
  sized_scale_ = factor;
  return resize_inner(rounded(logical_size_->width * factor), rounded(logical_size_->height * factor));
}

bool Win32Window::resize_inner(int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  return SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

bool Win32Window::set_size(LogicalSize size) {
  return on_window([this, size](HWND) {
    const double factor = scale();
    logical_size_ = size;
    sized_scale_ = factor;
    return resize_inner(rounded(size.width * factor), rounded(size.height * factor));
  });
}

bool Win32Window::set_size(PhysicalSize size) {
  return on_window([this, size](HWND) {
    logical_size_.reset();
    return resize_inner(static_cast<int>(size.width), static_cast<int>(size.height));
  });
}

bool Win32Window::center() {
  return on_window([](HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT rect{};
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info) ||
        !GetWindowRect(window, &rect)) {
      return false;
    }
    const RECT& work = info.rcWork;
    const int x = work.left + ((work.right - work.left) - (rect.right - rect.left)) / 2;
    const int y = work.top + ((work.bottom - work.top) - (rect.bottom - rect.top)) / 2;
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
  });
}

bool Win32Window::close() {
  return on_window([](HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
  });
}

std::optional<bool> Win32Window::is_visible() {
  return shell_.call_on_ui([self = shared_from_this()]() -> std::optional<bool> {
    if (self->window_ == nullptr) return std::nullopt;
    return IsWindowVisible(self->window_) != 0;
  });
}

std::optional<bool> Win32Window::is_fullscreen() {
  return shell_.call_on_ui([self = shared_from_this()]() -> std::optional<bool> {
    if (self->window_ == nullptr) return std::nullopt;
    return self->fullscreen_;
  });
}

std::optional<PhysicalPosition> Win32Window::outer_position() {
  return shell_.call_on_ui([self = shared_from_this()]() -> std::optional<PhysicalPosition> {
    RECT rect{};
    if (self->window_ == nullptr || !GetWindowRect(self->window_, &rect)) return std::nullopt;
    return PhysicalPosition{rect.left, rect.top};
  });
}

std::optional<ScreenInfo> Win32Window::current_screen() {
  return shell_.call_on_ui([self = shared_from_this()]() -> std::optional<ScreenInfo> {
    if (self->window_ == nullptr) return std::nullopt;
    return screen_of(MonitorFromWindow(self->window_, MONITOR_DEFAULTTONEAREST));
  });
}

bool Win32Window::load_builtin_page(std::string path) {
  const auto origin = shell_.builtin_origin();
  const std::string url = origin.scheme + "://" + origin.host + path;
  // Always from a task of its own: it is asked for from inside the web
  // view's own event handlers (a failed load), where starting a navigation
  // would re-enter the runtime.
  auto self = std::static_pointer_cast<Win32Window>(shell_.find_window(options_.label));
  if (!self) return false;
  shell_.post_to_ui([self, url] {
    if (self->webview_) self->webview_->navigate(url);
  });
  return true;
}

void Win32Window::evaluate_script(std::string script) {
  // Fire and forget: never wait for the UI thread.
  if (shell_.on_ui_thread()) {
    if (webview_) webview_->evaluate_script(script);
    return;
  }
  auto self = std::static_pointer_cast<Win32Window>(shell_.find_window(options_.label));
  if (!self) return;
  shell_.post_to_ui([self, script = std::move(script)] {
    if (self->webview_) self->webview_->evaluate_script(script);
  });
}

std::optional<NativeHandle> Win32Window::native_handle() {
  return shell_.call_on_ui([self = shared_from_this()]() -> std::optional<NativeHandle> {
    if (self->window_ == nullptr) return std::nullopt;
    return reinterpret_cast<NativeHandle>(self->window_);
  });
}

LRESULT CALLBACK Win32Window::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      if (webview_) {
        RECT client{};
        GetClientRect(window_, &client);
        webview_->fit(client);
      }
      break;
    case WM_SETFOCUS:
      if (webview_) webview_->focus();
      return 0;
    case WM_MOVE:
      if (webview_) webview_->parent_moved();
      break;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window_, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
      return 1;
    }
    case WM_GETMINMAXINFO:
      if (min_size_) {
        const double factor = scale();
        RECT frame{0, 0, rounded(min_size_->width * factor), rounded(min_size_->height * factor)};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize = POINT{frame.right - frame.left, frame.bottom - frame.top};
        return 0;
      }
      break;
    case WM_DPICHANGED:
      shell_.display_changed();
      return dpi_changed(wparam, lparam);
    case WM_SIZING:
      // The user's own size wins over the one last asked for.
      logical_size_.reset();
      break;
    case WM_CLOSE:
      // The window goes; the shell forgets it once it is destroyed.
      webview_.reset();
      DestroyWindow(window_);
      return 0;
    case WM_NCDESTROY: {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      const LRESULT result = DefWindowProcW(window_, message, wparam, lparam);
      window_ = nullptr;
      shell_.window_destroyed(options_.label);
      return result;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT Win32Window::dpi_changed(WPARAM wparam, LPARAM lparam) {
  // A full-screen window keeps covering its monitor.
  if (fullscreen_) return 0;
  const double factor = static_cast<double>(LOWORD(wparam)) / 96.0;
  if (logical_size_) {
    fit_logical_size(factor);
    return 0;
  }
  // A window the user sized: the system's suggestion keeps its logical size.
  const auto* suggested = reinterpret_cast<const RECT*>(lparam);
  if (suggested != nullptr) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

}  // namespace orvex::win32
