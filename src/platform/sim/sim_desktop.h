// The simulated desktop: the shell's own windows (through the simulated window
// shell) plus foreign windows such as a game, their child windows, the
// foreground window, the pointer and the remote-session flag.
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "core/ports/desktop.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"

namespace orvex::sim {

class SimDesktop final : public Desktop {
 public:
  SimDesktop(SimTrace& trace, SimWindowShell& shell);
  ~SimDesktop() override;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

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

  // --- controls of the simulated world ---
  void set_remote_session(bool remote);
  // A window that is not the shell's (a game); returns its handle.
  NativeHandle add_foreign_window(Rect rect, bool visible = true);
  // A child window (the browser makes these at any time) of any window.
  NativeHandle add_child_window(NativeHandle parent);
  void close_window(NativeHandle window);
  // The foreground changes without the shell asking (the user clicks a window).
  void bring_to_front(NativeHandle window);
  void move_pointer(PhysicalPosition position);
  // Cursor reads fail while this is set.
  void fail_cursor_reads(bool fail);
  // SetForegroundWindow is refused while this is set (as Windows may).
  void refuse_foreground_changes(bool refuse);

 private:
  struct OtherWindow {
    NativeHandle parent = 0;
    Rect rect;
    bool visible = true;
    std::uint32_t ex_style = 0;
  };
  OtherWindow* other_locked(NativeHandle window);
  bool exists_locked(NativeHandle window);

  SimTrace& trace_;
  SimWindowShell& shell_;
  std::mutex mutex_;
  std::map<NativeHandle, OtherWindow> others_;
  NativeHandle foreground_ = 0;
  PhysicalPosition cursor_{0, 0};
  bool remote_ = false;
  bool failing_cursor_ = false;
  bool refusing_foreground_ = false;
};

}  // namespace orvex::sim
