// The direct window calls of the guards, the watchdog and the home bubble.
#pragma once

#include "core/ports/desktop.h"

namespace orvex::win32 {

class Win32Desktop final : public Desktop {
 public:
  bool is_remote_session() override;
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
  bool set_corner_preference(NativeHandle window, CornerPreference preference) override;
  bool set_elliptic_region(NativeHandle window, std::optional<PhysicalSize> bounds) override;
};

}  // namespace orvex::win32
