// The direct desktop calls on X11 window ids. Styles have no X11 equivalent
// of their own: "topmost" is the window manager's keep-above state and
// "no-activate" the window's input hint (a window that does not take the
// keyboard focus when clicked, so a game in front keeps it). There is no
// remote-session metric and no corner preference on X11.
#pragma once

#include <map>
#include <mutex>

#include "core/ports/desktop.h"

namespace orvex::gtk {

class X11Desktop final : public Desktop {
 public:
  bool is_remote_session() override { return false; }
  std::optional<std::uint32_t> ex_style(NativeHandle window) override;
  bool set_ex_style(NativeHandle window, std::uint32_t style) override;
  bool set_window_pos(NativeHandle window, InsertAfter insert_after, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height, std::uint32_t flags) override;
  std::vector<NativeHandle> child_windows(NativeHandle window) override;
  NativeHandle foreground_window() override;
  bool set_foreground_window(NativeHandle window) override;
  bool is_window(NativeHandle window) override;
  bool is_window_visible(NativeHandle window) override;
  std::optional<Rect> window_rect(NativeHandle window) override;
  std::optional<PhysicalPosition> cursor_position() override;
  bool set_cursor_position(PhysicalPosition position) override;
  bool set_corner_preference(NativeHandle, CornerPreference) override { return true; }
  bool set_elliptic_region(NativeHandle window, std::optional<PhysicalSize> bounds) override;
};

}  // namespace orvex::gtk
