// The direct Win32-style calls the guards, the watchdog and the home bubble
// make on native window handles. Handles are NativeHandle (0 = none).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/ports/geometry.h"

namespace orvex {

// Extended style bits the shell reads and writes.
inline constexpr std::uint32_t kExStyleTopmost = 0x00000008;     // WS_EX_TOPMOST
inline constexpr std::uint32_t kExStyleNoActivate = 0x08000000;  // WS_EX_NOACTIVATE

// SetWindowPos flags the shell uses.
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpNoOwnerZOrder = 0x0200;

enum class InsertAfter { kNone, kNoTopmost };

enum class CornerPreference { kDefault = 0, kDoNotRound = 1 };

class Desktop {
 public:
  virtual ~Desktop() = default;

  // GetSystemMetrics(SM_REMOTESESSION) != 0; false where there is no such thing.
  virtual bool is_remote_session() = 0;

  virtual std::optional<std::uint32_t> ex_style(NativeHandle window) = 0;
  virtual bool set_ex_style(NativeHandle window, std::uint32_t style) = 0;
  virtual bool set_window_pos(NativeHandle window, InsertAfter insert_after, std::int32_t x,
                              std::int32_t y, std::int32_t width, std::int32_t height,
                              std::uint32_t flags) = 0;
  // Every descendant window, as EnumChildWindows delivers them.
  virtual std::vector<NativeHandle> child_windows(NativeHandle window) = 0;

  virtual NativeHandle foreground_window() = 0;
  virtual bool set_foreground_window(NativeHandle window) = 0;
  virtual bool is_window(NativeHandle window) = 0;
  virtual bool is_window_visible(NativeHandle window) = 0;
  virtual std::optional<Rect> window_rect(NativeHandle window) = 0;

  virtual std::optional<PhysicalPosition> cursor_position() = 0;
  virtual bool set_cursor_position(PhysicalPosition position) = 0;

  virtual bool set_corner_preference(NativeHandle window, CornerPreference preference) = 0;
  // An elliptic window region from (0, 0) to (right, bottom), redrawn; nothing
  // removes the region.
  virtual bool set_elliptic_region(NativeHandle window, std::optional<PhysicalSize> bounds) = 0;
};

}  // namespace orvex
