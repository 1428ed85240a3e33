/*
 * Carries out tray choices by id. The constructor copies the starting check marks from the menu
 * the tray was built with. Each check choice flips the stored mark, runs the matching action and
 * pushes the new mark to the tray, so stored marks and tray stay in step without reading the
 * platform back. Other ids call actions, the window shell or the opener directly.
 */
#include "core/tray/tray_menu_handler.h"

#include "core/tray/tray_menu.h"

namespace orvex {
namespace {

// Recurses into submenus; a repeated id keeps the mark of the last item met.
void collect_check_marks(const TrayMenu& menu, std::map<std::string, bool, std::less<>>& marks) {
  for (const auto& item : menu) {
    if (item.kind == TrayMenuItem::Kind::kCheck) marks[item.id] = item.checked;
    if (item.kind == TrayMenuItem::Kind::kSubmenu) collect_check_marks(item.children, marks);
  }
}

}  // namespace

TrayMenuHandler::TrayMenuHandler(TrayContext context, Tray& tray, const TrayMenu& menu)
    : context_(context), tray_(tray) {
  collect_check_marks(menu, check_marks_);
}

std::optional<bool> TrayMenuHandler::check_mark(std::string_view id) const {
  const auto found = check_marks_.find(id);
  if (found == check_marks_.end()) return std::nullopt;
  return found->second;
}

bool TrayMenuHandler::flipped(std::string_view id) const {
  const auto found = check_marks_.find(id);
  // An id with no stored mark counts as unchecked, so its first choice gives true.
  return found == check_marks_.end() || !found->second;
}

void TrayMenuHandler::show_check_mark(std::string_view id, bool checked) {
  // Stored before the tray is told; an id that was not in the menu gets an entry here too.
  check_marks_[std::string(id)] = checked;
  tray_.set_checked(std::string(id), checked);
}

void TrayMenuHandler::on_menu_event(const std::string& id) {
  if (id == tray_id::kShow) {
    context_.actions.show_by_hand();
  } else if (id == tray_id::kHide) {
    // Nothing happens when no window named "main" exists.
    if (auto kiosk = context_.shell.find_window("main")) kiosk->hide();
  } else if (id == tray_id::kFullscreen) {
    // E.g. a stored true gives false: the action runs with false, then the mark follows.
    const bool value = flipped(id);
    context_.actions.set_full_screen(value);
    show_check_mark(id, value);
  } else if (id == tray_id::kPlaceAuto) {
    context_.actions.set_placement_mode(PlacementMode::kAuto, false);
  } else if (id == tray_id::kPlacePhone) {
    context_.actions.set_placement_mode(PlacementMode::kPhone, false);
  } else if (id.starts_with(tray_id::kScreenPrefix)) {
    // For "mon:" plus an id, only the part after the prefix is passed on.
    context_.actions.choose_screen(id.substr(tray_id::kScreenPrefix.size()));
  } else if (id == tray_id::kCursorGuard) {
    const bool value = flipped(id);
    context_.actions.set_cursor_guard(value);
    show_check_mark(id, value);
  } else if (id == tray_id::kFocusGuard) {
    const bool value = flipped(id);
    context_.actions.set_focus_guard(value);
    show_check_mark(id, value);
  } else if (id == tray_id::kGpuPin) {
    // Read at the next start only: the browser arguments are fixed for this run.
    const bool value = flipped(id);
    // Only the saved preference changes; no action runs now.
    context_.prefs.update_prefs([value](DisplayPrefs& prefs) { prefs.gpu_pin = value; });
    show_check_mark(id, value);
  } else if (id == tray_id::kCrashLog) {
    open_crash_log();
  } else if (id == tray_id::kRestart) {
    // Logged first, before the shell is asked to restart.
    context_.log.log_line(tag::kExited, "restart from the tray");
    context_.shell.restart();
  } else if (id == tray_id::kQuit) {
    context_.shell.exit(0);
  }
}

void TrayMenuHandler::open_crash_log() {
  const auto path = context_.crash_log.path();
  // With no known path nothing opens and nothing is logged.
  if (!path) return;
  // Without a handler for the file type the folder is shown with the file
  // selected; a missing file fails both ways and nothing happens.
  if (!context_.opener.open(*path)) context_.opener.reveal(*path);
}

}  // namespace orvex
