#include "platform/gtk/lost_window_rescue.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk/gtk_window_shell.h"
#include "platform/gtk/x11_desktop.h"
#include "platform/gtk/x11_screens.h"

namespace orvex::gtk {

namespace {

bool overlaps(const Rect& rect, const ScreenInfo& screen) {
  const std::int64_t right = screen.x + static_cast<std::int64_t>(screen.width);
  const std::int64_t bottom = screen.y + static_cast<std::int64_t>(screen.height);
  return rect.left < right && screen.x < rect.right && rect.top < bottom && screen.y < rect.bottom;
}

void on_monitors_changed(GdkScreen*, gpointer shell) {
  rescue_lost_windows(*static_cast<GtkWindowShell*>(shell));
}

}  // namespace

std::optional<Rect> rescued_rect(const Rect& window, const ScreenList& screens, const ScreenInfo& primary) {
  if (std::any_of(screens.begin(), screens.end(), [&](const ScreenInfo& s) { return overlaps(window, s); })) {
    return std::nullopt;
  }
  const std::int64_t width = std::min<std::int64_t>(window.right - window.left, primary.width);
  const std::int64_t height = std::min<std::int64_t>(window.bottom - window.top, primary.height);
  return Rect{primary.x, primary.y, static_cast<std::int32_t>(primary.x + std::max<std::int64_t>(1, width)),
              static_cast<std::int32_t>(primary.y + std::max<std::int64_t>(1, height))};
}

void rescue_lost_windows(GtkWindowShell& shell) {
  X11Screens screens;
  const auto list = screens.list();
  const auto primary = screens.primary();
  if (!list || !primary) return;
  X11Desktop desktop;
  for (const auto& window : shell.windows()) {
    if (window->is_visible() != true) continue;
    const auto handle = window->native_handle();
    if (!handle) continue;
    const auto rect = desktop.window_rect(*handle);
    if (!rect) continue;
    const auto target = rescued_rect(*rect, *list, *primary);
    if (!target) continue;
    window->set_position(PhysicalPosition{target->left, target->top});
    window->set_size(PhysicalSize{static_cast<std::uint32_t>(target->right - target->left),
                                  static_cast<std::uint32_t>(target->bottom - target->top)});
  }
}

unsigned long watch_for_lost_windows(GdkScreen* screen, GtkWindowShell& shell) {
  return g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), &shell);
}

}  // namespace orvex::gtk
