/*
 * A simulated tray icon that keeps the tooltip, menu and handler handed to build() and records
 * each action in the trace under "tray". Two walks search the nested menu. clickable() skips
 * disabled items and disabled submenus with all their children, so choose() reaches only what a
 * user could click. find_item() sees every item, so set_checked() and checked() also work on
 * disabled ones. The menu is empty until a successful build, so lookups before it find nothing.
 */
#include "platform/sim/sim_tray.h"

namespace orvex::sim {
namespace {

// The item with that id that a click can reach, or null.
TrayMenuItem* clickable(TrayMenu& menu, const std::string& id) {
  for (auto& item : menu) {
    // A disabled submenu is skipped with everything inside it.
    if (!item.enabled) continue;
    if (item.kind == TrayMenuItem::Kind::kSubmenu) {
      // The search is depth-first, so with duplicate ids the first match in menu order wins.
      if (auto* found = clickable(item.children, id)) return found;
      continue;
    }
    if (item.kind != TrayMenuItem::Kind::kSeparator && item.id == id) return &item;
  }
  return nullptr;
}

// Any item with that id, whether or not a click can reach it.
template <typename Menu>
auto find_item(Menu& menu, const std::string& id) -> decltype(&menu.front()) {
  // decltype(&menu.front()) gives a const pointer for the const menu in checked() and a mutable
  // one for set_checked().
  for (auto& item : menu) {
    if (item.kind == TrayMenuItem::Kind::kSubmenu) {
      if (auto* found = find_item(item.children, id)) return found;
    } else if (item.kind != TrayMenuItem::Kind::kSeparator && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

}  // namespace

SimTray::SimTray(SimTrace& trace) : trace_(trace) {}

std::optional<std::string> SimTray::build(TrayIconOptions options) {
  std::lock_guard lock(mutex_);
  // An injected failure takes priority and is used up: built_ stays false, and the following build
  // proceeds normally.
  if (failing_build_) {
    std::string error = std::move(*failing_build_);
    failing_build_.reset();
    trace_.record("tray", "build failed: " + error);
    return error;
  }
  // Only one successful build is allowed per tray.
  if (built_) {
    trace_.record("tray", "build failed: already built");
    return std::string("the tray icon already exists");
  }
  built_ = true;
  tooltip_ = std::move(options.tooltip);
  menu_ = std::move(options.menu);
  on_menu_event_ = std::move(options.on_menu_event);
  trace_.record("tray", "build \"" + tooltip_ + "\"");
  return std::nullopt;
}

void SimTray::set_checked(const std::string& id, bool checked) {
  std::lock_guard lock(mutex_);
  // The call is traced even when the id is missing or names no check item; in that case nothing
  // else changes.
  trace_.record("tray", "check " + id + (checked ? " on" : " off"));
  auto* item = find_item(menu_, id);
  if (item && item->kind == TrayMenuItem::Kind::kCheck) item->checked = checked;
}

void SimTray::fail_next_build(std::string error) {
  std::lock_guard lock(mutex_);
  failing_build_ = std::move(error);
}

bool SimTray::built() const {
  std::lock_guard lock(mutex_);
  return built_;
}

std::string SimTray::tooltip() const {
  std::lock_guard lock(mutex_);
  return tooltip_;
}

TrayMenu SimTray::menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

std::optional<bool> SimTray::checked(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto* item = find_item(menu_, id);
  if (!item || item->kind != TrayMenuItem::Kind::kCheck) return std::nullopt;
  return item->checked;
}

bool SimTray::choose(const std::string& id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (!built_) return false;
    auto* item = clickable(menu_, id);
    if (!item) return false;
    if (item->kind == TrayMenuItem::Kind::kCheck) item->checked = !item->checked;
    trace_.record("tray", "chose " + id);
    // The handler is copied under the lock and run after it is released, so it can call back into
    // the tray without deadlocking on the non-recursive mutex.
    handler = on_menu_event_;
  }
  if (handler) handler(id);
  return true;
}

}  // namespace orvex::sim
