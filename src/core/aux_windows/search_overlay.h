// The search overlay: a small frameless, always-on-top window on the primary
// screen that shows the backend's search page. It is built on first use and
// afterwards only hidden and shown again.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/gpu/render_gpu.h"
#include "core/ports/files.h"
#include "core/ports/folders.h"
#include "core/ports/opener.h"
#include "core/ports/screens.h"
#include "core/ports/window_shell.h"
#include "core/state/shell_state.h"

namespace orvex {

class HandOffLimit;
class PortHolderCheck;

inline constexpr std::string_view kOverlayLabel = "spotlight";
inline constexpr std::string_view kOverlayTitle = "Orvex Search";
// The backend's search page on the backend's port.
std::string overlay_address(std::uint16_t backend_port);
inline constexpr Rgba kOverlayBackground{15, 16, 18, 255};
// Written to the user's temporary folder when the window cannot be built.
inline constexpr std::string_view kOverlayErrorFileName = "orvex-spotlight-error.txt";

// The commands the overlay page sends with the "orvex-app" scheme.
namespace overlay_command {
inline constexpr std::string_view kCollapse = "spotlight-collapse";
inline constexpr std::string_view kExpand = "spotlight-expand";
inline constexpr std::string_view kClose = "spotlight-close";
}  // namespace overlay_command

// Reloads the search page when the window shows something else (an error
// page, or a site a link led to).
std::string overlay_reload_script(std::uint16_t backend_port);

struct OverlayPorts {
  WindowShell& shell;
  Screens& screens;
  const Folders& folders;
  Files& files;
  const RenderGpu& render_gpu;
  // Web addresses a result leads to go to the system's browser (none when
  // null), within the limit when one is given.
  Opener* opener = nullptr;
  HandOffLimit* hand_offs = nullptr;
  // The backend's page loads only while no other user holds its port.
  PortHolderCheck* holders = nullptr;
};

class SearchOverlay {
 public:
  // The ports outlive the overlay, and the overlay outlives its window's
  // handlers (in the shell: both live until the process ends).
  explicit SearchOverlay(OverlayPorts ports);

  // Brings the overlay back collapsed at its anchor with the focus, or builds
  // it; does nothing while another user holds the backend's port. Runs on a
  // thread of its own per page command.
  void open();

  // The window options of a new overlay at the anchor (handlers included).
  WindowOptions window_options(LogicalPosition anchor);

  // The port of the backend whose search page the overlay shows (set-up,
  // before the first open).
  void use_backend_port(std::uint16_t port) { backend_port_.store(port); }

  // The overlay's own navigation decision (UI thread): every "orvex-app"
  // navigation is refused and may resize or close the overlay; pages of the
  // backend's origin load; web addresses elsewhere go to the system's
  // browser; anything else is refused.
  NavigationDecision decide_navigation(const std::string& url);

  // Resizes for the requested height, keeping the top edge and centre line.
  void resize_to_height(double height);
  // Hides the overlay and collapses it for the next open; its position stays.
  void close();
  // Focus changes of the overlay window (UI thread): losing it closes.
  void on_focus_changed(bool focused);

 private:
  // Where a navigation outside the backend's origin goes.
  NavigationDecision leave_backend_origin(const std::string& url);

  OverlayPorts ports_;
  std::atomic<std::uint16_t> backend_port_{kDefaultBackendPort};
  // Focus events count only once the window has been built, as a handler
  // attached to the finished window would see them.
  std::atomic<bool> focus_handler_attached_{false};
};

}  // namespace orvex
