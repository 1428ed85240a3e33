/*
 * A simulated window whose state is a SimWindowState in physical pixels, guarded by one mutex.
 * Every shell-facing operation passes through op(), which traces it under "window <label>". While
 * refusal is on, op() marks the entry refused and the operation returns false, leaving state
 * untouched. Logical positions are scaled by the primary screen and logical sizes by the screen
 * holding the window. Queries return nothing while query failure is on. The focus and loader
 * callbacks run after the lock is released. World controls change state directly, with no trace
 * entry.
 */
#include "platform/sim/sim_window.h"

#include <cmath>
#include <sstream>

namespace orvex::sim {
namespace {

std::string number(double value) {
  std::ostringstream text;
  // Default stream formatting is used, so 800 prints as "800" and 1.5 as "1.5" in trace texts.
  text << value;
  return text.str();
}

std::uint32_t to_pixels(double logical, double scale) {
  // Rounds to the nearest pixel and clamps at zero: 800 logical at scale 1.25 gives 1000, and 0.4
  // at scale 1.0 gives 0.
  const double pixels = std::round(logical * scale);
  return pixels <= 0 ? 0u : static_cast<std::uint32_t>(pixels);
}

}  // namespace

SimWindow::SimWindow(WindowOptions options, NativeHandle handle, SimTrace& trace, SimScreens& screens,
                     std::function<void(NativeHandle)> on_focused)
    : options_(std::move(options)),
      handle_(handle),
      on_focused_(std::move(on_focused)),
      trace_(trace),
      screens_(screens) {
  state_.visible = options_.visible;
  // A window starts focused only if it also starts visible.
  state_.focused = options_.visible && options_.focused;
  state_.decorations = options_.decorations;
  state_.skip_taskbar = options_.skip_taskbar;
  state_.min_size = options_.min_inner_size;
  if (options_.always_on_top) state_.ex_style |= kExStyleTopmost;
  // With no screens at all, the scale is 1.0.
  const auto primary = screens_.primary();
  const double scale = primary ? primary->scale : 1.0;
  if (options_.position) {
    state_.x = static_cast<std::int32_t>(std::lround(options_.position->x * scale));
    state_.y = static_cast<std::int32_t>(std::lround(options_.position->y * scale));
  } else if (primary) {
    state_.x = primary->x;
    state_.y = primary->y;
  }
  // Without an inner size, the state keeps its 800x600 physical default.
  if (options_.inner_size) {
    state_.width = to_pixels(options_.inner_size->width, scale);
    state_.height = to_pixels(options_.inner_size->height, scale);
  }
  if (options_.fullscreen) {
    // The windowed rectangle is saved so that leaving full screen can restore its size.
    before_fullscreen_ = state_;
    // If no screen holds the rectangle, the window keeps its rectangle but is still marked full
    // screen.
    if (auto screen = screens_.screen_for_rect(state_.x, state_.y, state_.width, state_.height)) {
      state_.x = screen->x;
      state_.y = screen->y;
      state_.width = screen->width;
      state_.height = screen->height;
    }
    state_.fullscreen = true;
  }
}

bool SimWindow::op(const std::string& text) {
  // A refused operation is still traced, with " (refused)" appended.
  trace_.record("window " + options_.label, refusing_ ? text + " (refused)" : text);
  return !refusing_;
}

double SimWindow::scale_locked() const {
  // Callers must hold mutex_. The scale is that of the screen holding the current rectangle, or
  // 1.0 when none does.
  auto screen = screens_.screen_for_rect(state_.x, state_.y, state_.width, state_.height);
  return screen ? screen->scale : 1.0;
}

bool SimWindow::show() {
  std::lock_guard lock(mutex_);
  if (!op("show")) return false;
  state_.visible = true;
  return true;
}

bool SimWindow::hide() {
  std::lock_guard lock(mutex_);
  if (!op("hide")) return false;
  state_.visible = false;
  // Hiding also drops focus.
  state_.focused = false;
  return true;
}

bool SimWindow::unminimize() {
  std::lock_guard lock(mutex_);
  if (!op("unminimize")) return false;
  state_.minimized = false;
  return true;
}

bool SimWindow::set_focus() {
  // The focus result is copied out so on_focused_ runs after this window's lock is released. The
  // shell's listener takes the shell lock, and the shell locks windows while holding its own.
  bool focused = false;
  {
    std::lock_guard lock(mutex_);
    if (!op("focus")) return false;
    // Focusing a hidden window is traced and returns true, but the window stays unfocused and
    // on_focused_ is not called.
    state_.focused = state_.visible;
    focused = state_.focused;
  }
  // A focused window becomes the foreground window of the desktop.
  if (focused && on_focused_) on_focused_(handle_);
  return true;
}

bool SimWindow::set_fullscreen(bool on) {
  std::lock_guard lock(mutex_);
  if (!op(on ? "fullscreen on" : "fullscreen off")) return false;
  // Turning full screen on when it is already on changes nothing beyond the trace entry, and the
  // saved rectangle is kept.
  if (on && !state_.fullscreen) {
    enter_fullscreen_locked(std::nullopt);
  } else if (!on && state_.fullscreen) {
    // Only width and height are restored. x and y stay where full screen put them, at the screen's
    // origin.
    if (before_fullscreen_) {
      state_.width = before_fullscreen_->width;
      state_.height = before_fullscreen_->height;
    }
    state_.fullscreen = false;
  }
  return true;
}

bool SimWindow::set_fullscreen_on(const ScreenInfo& screen) {
  std::lock_guard lock(mutex_);
  if (!op("fullscreen on")) return false;
  // A window already full screen elsewhere moves over: its windowed
  // rectangle stays the one from before full screen.
  enter_fullscreen_locked(screen);
  return true;
}

void SimWindow::enter_fullscreen_locked(const std::optional<ScreenInfo>& asked) {
  // The rectangle is saved only when entering from windowed mode, so moving between screens keeps
  // the original windowed rectangle.
  if (!state_.fullscreen) before_fullscreen_ = state_;
  std::optional<ScreenInfo> screen;
  // The requested screen is used only if SimScreens knows that exact rectangle. Otherwise the
  // window goes full screen on the screen that holds it.
  if (asked && screens_.has_rect(asked->x, asked->y, asked->width, asked->height)) screen = asked;
  if (!screen) screen = screens_.screen_for_rect(state_.x, state_.y, state_.width, state_.height);
  if (screen) {
    state_.x = screen->x;
    state_.y = screen->y;
    state_.width = screen->width;
    state_.height = screen->height;
  }
  state_.fullscreen = true;
}

bool SimWindow::set_decorations(bool on) {
  std::lock_guard lock(mutex_);
  if (!op(on ? "decorations on" : "decorations off")) return false;
  state_.decorations = on;
  return true;
}

bool SimWindow::set_skip_taskbar(bool skip) {
  std::lock_guard lock(mutex_);
  if (!op(skip ? "taskbar off" : "taskbar on")) return false;
  state_.skip_taskbar = skip;
  return true;
}

bool SimWindow::set_always_on_top(bool on) {
  std::lock_guard lock(mutex_);
  if (!op(on ? "always on top on" : "always on top off")) return false;
  if (on) {
    state_.ex_style |= kExStyleTopmost;
  } else {
    // Only the topmost bit is cleared; other ex_style bits stay as they are.
    state_.ex_style &= ~kExStyleTopmost;
  }
  return true;
}

bool SimWindow::set_shadow(bool on) {
  std::lock_guard lock(mutex_);
  if (!op(on ? "shadow on" : "shadow off")) return false;
  state_.shadow = on;
  return true;
}

bool SimWindow::set_min_size(std::optional<LogicalSize> size) {
  std::lock_guard lock(mutex_);
  // The trace text reads, for example, "min size 400x300" or "min size none".
  if (!op(size ? "min size " + number(size->width) + "x" + number(size->height)
               : std::string("min size none")))
    return false;
  // The current size is not enlarged here; the minimum only applies to later logical set_size
  // calls.
  state_.min_size = size;
  return true;
}

bool SimWindow::set_position(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  if (!op("move " + std::to_string(position.x) + "," + std::to_string(position.y))) return false;
  state_.x = position.x;
  state_.y = position.y;
  return true;
}

bool SimWindow::set_position(LogicalPosition position) {
  std::lock_guard lock(mutex_);
  if (!op("move logical " + number(position.x) + "," + number(position.y))) return false;
  // Logical coordinates map through the primary screen's scale, as the
  // window shell's desktop coordinates do.
  const auto primary = screens_.primary();
  const double scale = primary ? primary->scale : 1.0;
  // Example: logical 100,50 with a primary scale of 1.5 lands at 150,75 physical.
  state_.x = static_cast<std::int32_t>(std::lround(position.x * scale));
  state_.y = static_cast<std::int32_t>(std::lround(position.y * scale));
  return true;
}

bool SimWindow::set_size(LogicalSize size) {
  std::lock_guard lock(mutex_);
  if (!op("size " + number(size.width) + "x" + number(size.height))) return false;
  // Unlike set_position, this uses the scale of the screen holding the window's current rectangle.
  const double scale = scale_locked();
  double width = size.width;
  double height = size.height;
  // The minimum is applied in logical units before scaling: a minimum of 400 with a request of 300
  // at scale 2 gives 800 pixels.
  if (state_.min_size) {
    width = std::max(width, state_.min_size->width);
    height = std::max(height, state_.min_size->height);
  }
  state_.width = to_pixels(width, scale);
  state_.height = to_pixels(height, scale);
  return true;
}

bool SimWindow::set_size(PhysicalSize size) {
  std::lock_guard lock(mutex_);
  if (!op("size physical " + std::to_string(size.width) + "x" + std::to_string(size.height))) return false;
  // Physical sizes bypass min_size.
  state_.width = size.width;
  state_.height = size.height;
  return true;
}

bool SimWindow::center() {
  std::lock_guard lock(mutex_);
  if (!op("center")) return false;
  if (auto screen = screens_.screen_for_rect(state_.x, state_.y, state_.width, state_.height)) {
    // The window is centered in the work area using signed arithmetic, so a window wider than the
    // area gets a negative offset. Example: work_x 0, work_width 1920, width 800 gives x = 560.
    state_.x = screen->work_x +
               (static_cast<std::int32_t>(screen->work_width) - static_cast<std::int32_t>(state_.width)) / 2;
    state_.y =
        screen->work_y +
        (static_cast<std::int32_t>(screen->work_height) - static_cast<std::int32_t>(state_.height)) / 2;
  }
  return true;
}

bool SimWindow::close() {
  std::lock_guard lock(mutex_);
  if (!op("close")) return false;
  // A closed window stays in the shell's map, but the shell's lookups skip it from now on.
  closed_ = true;
  state_.visible = false;
  return true;
}

std::optional<bool> SimWindow::is_visible() {
  std::lock_guard lock(mutex_);
  // While query failure is on, every query reports nothing rather than a stale value.
  if (failing_queries_) return std::nullopt;
  return state_.visible;
}

std::optional<bool> SimWindow::is_fullscreen() {
  std::lock_guard lock(mutex_);
  if (failing_queries_) return std::nullopt;
  return state_.fullscreen;
}

std::optional<PhysicalPosition> SimWindow::outer_position() {
  std::lock_guard lock(mutex_);
  if (failing_queries_) return std::nullopt;
  return PhysicalPosition{state_.x, state_.y};
}

std::optional<ScreenInfo> SimWindow::current_screen() {
  std::lock_guard lock(mutex_);
  if (failing_queries_) return std::nullopt;
  return screens_.screen_for_rect(state_.x, state_.y, state_.width, state_.height);
}

void SimWindow::evaluate_script(std::string script) {
  std::lock_guard lock(mutex_);
  // Scripts bypass op(): they are traced and kept even while operations are refused.
  trace_.record("script " + options_.label, script);
  scripts_.push_back(std::move(script));
}

std::optional<NativeHandle> SimWindow::native_handle() {
  std::lock_guard lock(mutex_);
  // Clearing has_handle_ also hides the window from SimWindowShell::window_by_handle.
  if (!has_handle_) return std::nullopt;
  return handle_;
}

SimWindowState SimWindow::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// No trace entry is written, and refusal does not apply.
void SimWindow::move_by_world(std::int32_t x, std::int32_t y) {
  std::lock_guard lock(mutex_);
  state_.x = x;
  state_.y = y;
}

void SimWindow::resize_by_world(std::uint32_t width, std::uint32_t height) {
  std::lock_guard lock(mutex_);
  state_.width = width;
  state_.height = height;
}

void SimWindow::refuse_operations(bool refuse) {
  std::lock_guard lock(mutex_);
  refusing_ = refuse;
}

void SimWindow::fail_queries(bool fail) {
  std::lock_guard lock(mutex_);
  failing_queries_ = fail;
}

void SimWindow::set_has_handle(bool has_handle) {
  std::lock_guard lock(mutex_);
  has_handle_ = has_handle;
}

bool SimWindow::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::vector<std::string> SimWindow::evaluated_scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

std::uint32_t SimWindow::ex_style() const {
  std::lock_guard lock(mutex_);
  return state_.ex_style;
}

void SimWindow::set_ex_style(std::uint32_t style) {
  std::lock_guard lock(mutex_);
  state_.ex_style = style;
}

void SimWindow::set_corner(CornerPreference corner) {
  std::lock_guard lock(mutex_);
  state_.corner = corner;
}

void SimWindow::set_region(std::optional<PhysicalSize> region) {
  std::lock_guard lock(mutex_);
  state_.elliptic_region = region;
}

bool SimWindow::load_builtin_page(std::string path) {
  std::function<void(const std::string&)> loader;
  {
    std::lock_guard lock(mutex_);
    if (!op("load built-in page " + path)) return false;
    // The loader is copied under the lock and called after it is released. The shell's loader
    // navigates, which reads state() and calls set_url(), and both of those take this mutex.
    loader = loader_;
  }
  if (loader) loader(path);
  return true;
}

void SimWindow::set_loader(std::function<void(const std::string& path)> loader) {
  std::lock_guard lock(mutex_);
  loader_ = std::move(loader);
}

void SimWindow::set_url(std::string url) {
  std::lock_guard lock(mutex_);
  // The URL is stored silently; navigation traces are written by the shell.
  state_.url = std::move(url);
}

}  // namespace orvex::sim
