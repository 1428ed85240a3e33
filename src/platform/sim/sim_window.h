// A simulated webview window: it keeps the state a real one would have
// (visibility, full screen, rectangle, styles...) and records every operation
// in the trace, in order.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/desktop.h"
#include "core/ports/window.h"
#include "core/ports/window_shell.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_trace.h"

namespace orvex::sim {

struct SimWindowState {
  bool visible = true;
  bool minimized = false;
  bool focused = false;
  bool fullscreen = false;
  bool decorations = true;
  bool skip_taskbar = false;
  bool shadow = true;
  std::optional<LogicalSize> min_size;
  // Outer rectangle in physical pixels.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 800;
  std::uint32_t height = 600;
  std::uint32_t ex_style = 0;
  CornerPreference corner = CornerPreference::kDefault;
  std::optional<PhysicalSize> elliptic_region;
  std::string url;
};

class SimWindow final : public Window {
 public:
  SimWindow(WindowOptions options, NativeHandle handle, SimTrace& trace, SimScreens& screens,
            std::function<void(NativeHandle)> on_focused = nullptr);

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

  // --- controls of the simulated world ---
  const WindowOptions& options() const { return options_; }
  SimWindowState state() const;
  // Moves the window as the user or a game would (no trace entry).
  void move_by_world(std::int32_t x, std::int32_t y);
  void resize_by_world(std::uint32_t width, std::uint32_t height);
  // Every operation fails (and changes nothing) while this is set.
  void refuse_operations(bool refuse);
  // Queries fail while this is set.
  void fail_queries(bool fail);
  void set_has_handle(bool has_handle);
  bool closed() const;
  std::vector<std::string> evaluated_scripts() const;
  // Direct style access for the simulated desktop.
  std::uint32_t ex_style() const;
  void set_ex_style(std::uint32_t style);
  void set_corner(CornerPreference corner);
  void set_region(std::optional<PhysicalSize> region);
  void set_url(std::string url);
  // Where load_builtin_page() sends its path (the shell's navigation).
  void set_loader(std::function<void(const std::string& path)> loader);

 private:
  bool op(const std::string& text);  // records; false when refusing
  double scale_locked() const;
  // Full screen on `screen`, or on the one holding the window when none is given.
  void enter_fullscreen_locked(const std::optional<ScreenInfo>& screen);

  WindowOptions options_;
  NativeHandle handle_;
  std::function<void(NativeHandle)> on_focused_;
  SimTrace& trace_;
  SimScreens& screens_;
  mutable std::mutex mutex_;
  SimWindowState state_;
  std::optional<SimWindowState> before_fullscreen_;
  bool refusing_ = false;
  bool failing_queries_ = false;
  bool has_handle_ = true;
  bool closed_ = false;
  std::vector<std::string> scripts_;
  std::function<void(const std::string&)> loader_;
};

}  // namespace orvex::sim
