// The notification-area icon and its menu. The core hands the adapter a
// finished menu description; the adapter only draws it and reports choices.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

struct TrayMenuItem {
  enum class Kind { kPlain, kCheck, kSeparator, kSubmenu };

  Kind kind = Kind::kPlain;
  // What the activation callback receives; empty for separators and submenus.
  std::string id;
  std::string label;
  bool enabled = true;
  // Check items only: the mark the item shows when the menu is built.
  bool checked = false;
  // Submenus only, in display order.
  std::vector<TrayMenuItem> children;

  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

using TrayMenu = std::vector<TrayMenuItem>;

struct TrayIconOptions {
  std::string tooltip;
  TrayMenu menu;
  // Called on the UI thread with the id of the chosen item. The core keeps
  // the check marks itself: a platform whose check items flip their own mark
  // before reporting the choice must not make the core read the mark back.
  std::function<void(const std::string& id)> on_menu_event;
};

class Tray {
 public:
  virtual ~Tray() = default;

  // Creates the icon (the application's default window icon, when it has
  // one) with the tooltip and the menu, which opens on a left or a right
  // click. Nothing on success; the platform's error text when the icon or
  // the menu cannot be built (nothing of it stays behind then).
  virtual std::optional<std::string> build(TrayIconOptions options) = 0;

  // Shows or clears the check mark of the check item with that id.
  virtual void set_checked(const std::string& id, bool checked) = 0;
};

}  // namespace orvex
