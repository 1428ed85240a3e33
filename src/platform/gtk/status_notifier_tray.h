// The tray on Linux: a status-notifier item (libayatana-appindicator) with a
// GTK menu. Without a status-notifier watcher on the session bus no desktop
// would show the icon, so building it fails with a message saying so.
#pragma once

#include <map>
#include <string>

#include "core/ports/tray.h"

typedef struct _GtkWidget GtkWidget;

namespace orvex::gtk {

inline constexpr char kNoWatcherError[] =
    "no status-notifier host on the session bus (the desktop shows no tray icons)";

class StatusNotifierTray final : public Tray {
 public:
  std::optional<std::string> build(TrayIconOptions options) override;
  void set_checked(const std::string& id, bool checked) override;

  // A menu item was chosen (UI thread).
  void chosen(GtkWidget* item);

 private:
  GtkWidget* build_menu(const TrayMenu& menu);

  TrayIconOptions options_;
  void* indicator_ = nullptr;
  std::map<std::string, GtkWidget*> check_items_;
  std::map<GtkWidget*, std::string> ids_;
  // Set while the shell itself changes a mark: GTK reports that as a choice.
  bool setting_ = false;
};

}  // namespace orvex::gtk
