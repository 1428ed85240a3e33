// What each tray item does when the user chooses it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/log/crash_log.h"
#include "core/log/log_sink.h"
#include "core/ports/opener.h"
#include "core/ports/tray.h"
#include "core/ports/window_shell.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"
#include "core/tray/tray_actions.h"

namespace orvex {

// Everything the items act on; all of it outlives the handler.
struct TrayContext {
  ShellState& state;
  PrefsStore& prefs;
  WindowShell& shell;
  Opener& opener;
  LogSink& log;
  const CrashLog& crash_log;
  TrayActions& actions;
};

class TrayMenuHandler {
 public:
  // `menu` is the menu the tray was built with; its check items give the
  // marks the handler starts from.
  TrayMenuHandler(TrayContext context, Tray& tray, const TrayMenu& menu);

  // Runs on the UI thread for every chosen item; unknown ids do nothing.
  void on_menu_event(const std::string& id);

  // The mark the check item shows now (as far as the shell set it), or
  // nothing for an id that is no check item of the menu.
  std::optional<bool> check_mark(std::string_view id) const;

 private:
  // The opposite of the mark the item showed before it was chosen. Some
  // platforms flip a check item's own mark before reporting the choice, so
  // the mark is never read back from the platform.
  bool flipped(std::string_view id) const;
  void show_check_mark(std::string_view id, bool checked);
  void open_crash_log();

  TrayContext context_;
  Tray& tray_;
  std::map<std::string, bool, std::less<>> check_marks_;
};

}  // namespace orvex
