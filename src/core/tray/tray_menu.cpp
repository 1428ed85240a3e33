/*
 * Turns a TrayMenuInputs snapshot into the tray's item list in one fixed order. The screen submenu
 * is added only for two or more screens, and the GPU item only on hybrid graphics.
 * fullscreen_item_enabled decides from the placement mode whether Fullscreen applies, which also
 * decides its starting mark.
 */
#include "core/tray/tray_menu.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/screens/display_entries.h"

namespace orvex {
namespace {

TrayMenuItem plain(std::string_view id, std::string label) {
  TrayMenuItem item;
  item.kind = TrayMenuItem::Kind::kPlain;
  item.id = std::string(id);
  item.label = std::move(label);
  return item;
}

// Only Fullscreen passes `enabled`; every other check item stays enabled.
TrayMenuItem check(std::string_view id, std::string label, bool checked, bool enabled = true) {
  TrayMenuItem item;
  item.kind = TrayMenuItem::Kind::kCheck;
  item.id = std::string(id);
  item.label = std::move(label);
  item.checked = checked;
  item.enabled = enabled;
  return item;
}

TrayMenuItem separator() {
  TrayMenuItem item;
  item.kind = TrayMenuItem::Kind::kSeparator;
  return item;
}

}  // namespace

bool fullscreen_item_enabled(const TrayMenuInputs& inputs) {
  switch (inputs.prefs.placement) {
    case PlacementMode::kAuto:
      // In automatic mode it is enabled only when no Edge was found among the screens.
      return !inputs.edge.has_value();
    case PlacementMode::kScreen: {
      // With no saved screen, no Edge can be the target.
      if (!inputs.prefs.monitor) return true;
      const auto entries = display_entries(inputs.screens, inputs.primary);
      // Disabled when the saved id matches an entry flagged as an Edge; an id that matches no
      // entry leaves it enabled.
      return std::none_of(entries.begin(), entries.end(), [&](const DisplayEntry& entry) {
        return entry.edge && entry.id == *inputs.prefs.monitor;
      });
    }
    case PlacementMode::kPhone:
      return false;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

TrayMenu build_tray_menu(const TrayMenuInputs& inputs) {
  const DisplayPrefs& prefs = inputs.prefs;
  TrayMenu menu;
  menu.push_back(plain(tray_id::kShow, "Show Orvex"));
  menu.push_back(plain(tray_id::kHide, "Hide"));
  menu.push_back(separator());

  // A disabled "Fullscreen" never shows a mark: the saved value does not
  // apply to where the kiosk goes.
  const bool fullscreen_enabled = fullscreen_item_enabled(inputs);
  menu.push_back(
      check(tray_id::kFullscreen, "Fullscreen", fullscreen_enabled && prefs.fullscreen, fullscreen_enabled));

  // Needs two screens; an unreadable list is empty and gives no submenu.
  if (inputs.screens.size() >= 2) {
    TrayMenuItem show_on;
    show_on.kind = TrayMenuItem::Kind::kSubmenu;
    show_on.label = std::string(kShowOnLabel);
    // Still listed in phone mode, only greyed out.
    show_on.enabled = prefs.placement != PlacementMode::kPhone;
    for (const auto& entry : display_entries(inputs.screens, inputs.primary)) {
      // Children are plain items and carry no mark; each id is kScreenPrefix plus the entry id,
      // which the handler strips again.
      show_on.children.push_back(plain(std::string(tray_id::kScreenPrefix) + entry.id, tray_label(entry)));
    }
    menu.push_back(std::move(show_on));
  }

  menu.push_back(plain(tray_id::kPlaceAuto, "Automatic"));
  menu.push_back(plain(tray_id::kPlacePhone, "On my phone / tablet"));
  menu.push_back(check(tray_id::kCursorGuard, "Keep mouse on its screen", prefs.cursor_guard));
  menu.push_back(check(tray_id::kFocusGuard, "Keep games focused", prefs.focus_guard));
  if (inputs.hybrid_graphics) {
    menu.push_back(check(tray_id::kGpuPin, "Match render GPU to screen (next launch)", prefs.gpu_pin));
  }
  menu.push_back(separator());
  menu.push_back(plain(tray_id::kCrashLog, "Open crash log"));
  menu.push_back(plain(tray_id::kRestart, "Restart"));
  menu.push_back(plain(tray_id::kQuit, "Exit"));
  return menu;
}

}  // namespace orvex
