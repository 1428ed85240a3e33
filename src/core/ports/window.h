// One webview window of the window shell. Operations may be called from any
// thread: the adapter runs them on the UI thread in the order they were asked
// for and never waits when it is already on the UI thread. Errors of
// operations are returned as false and ignored by the core; queries return
// nothing when they fail.
#pragma once

#include <optional>
#include <string>

#include "core/ports/geometry.h"
#include "core/screens/screen_info.h"

namespace orvex {

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool unminimize() = 0;
  virtual bool set_focus() = 0;
  // Borderless full screen on the screen that holds the window; false leaves
  // full screen.
  virtual bool set_fullscreen(bool on) = 0;
  // Borderless full screen on `screen`, a screen as the Screens port lists it
  // (physical pixels), whatever the window's last known position and wherever
  // a window manager put it meanwhile: the window ends up covering exactly
  // that screen's rectangle. A window manager is asked for full screen on that
  // monitor; without one the window is moved and sized to it. When no
  // connected screen has that rectangle any more, this acts as
  // set_fullscreen(true).
  virtual bool set_fullscreen_on(const ScreenInfo& screen) = 0;
  virtual bool set_decorations(bool on) = 0;
  virtual bool set_skip_taskbar(bool skip) = 0;
  virtual bool set_always_on_top(bool on) = 0;
  virtual bool set_shadow(bool on) = 0;
  // Minimum inner size in logical pixels; nothing removes the limit.
  virtual bool set_min_size(std::optional<LogicalSize> size) = 0;
  virtual bool set_position(PhysicalPosition position) = 0;
  virtual bool set_position(LogicalPosition position) = 0;
  virtual bool set_size(LogicalSize size) = 0;
  virtual bool set_size(PhysicalSize size) = 0;
  virtual bool center() = 0;
  virtual bool close() = 0;

  virtual std::optional<bool> is_visible() = 0;
  virtual std::optional<bool> is_fullscreen() = 0;
  virtual std::optional<PhysicalPosition> outer_position() = 0;
  // The screen that holds most of the window.
  virtual std::optional<ScreenInfo> current_screen() = 0;

  // Loads one of the shell's built-in pages ("/index.html") as the top-level
  // document; it passes the navigation decision like any navigation.
  virtual bool load_builtin_page(std::string path) = 0;
  // Fire-and-forget script evaluation in the current top-level document; before
  // the first document exists it waits for that document (see WindowShell).
  virtual void evaluate_script(std::string script) = 0;
  // The native handle, or nothing when the window has none (yet).
  virtual std::optional<NativeHandle> native_handle() = 0;
};

}  // namespace orvex
