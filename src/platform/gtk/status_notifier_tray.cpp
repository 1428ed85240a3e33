#include "platform/gtk/status_notifier_tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#ifdef ORVEX_HAVE_APPINDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

#include "core/identity/identity.h"

namespace orvex::gtk {

namespace {

// A host shows status-notifier items only when a watcher owns this name.
bool watcher_present() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      2000, nullptr, &error);
  bool present = false;
  if (reply != nullptr) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    present = owned != FALSE;
    g_variant_unref(reply);
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(bus);
  return present;
}

void on_activate(GtkMenuItem* item, gpointer self) {
  static_cast<StatusNotifierTray*>(self)->chosen(GTK_WIDGET(item));
}

}  // namespace

GtkWidget* StatusNotifierTray::build_menu(const TrayMenu& menu) {
  GtkWidget* shell = gtk_menu_new();
  for (const auto& entry : menu) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case TrayMenuItem::Kind::kSeparator:
        item = gtk_separator_menu_item_new();
        break;
      case TrayMenuItem::Kind::kSubmenu:
        item = gtk_menu_item_new_with_label(entry.label.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(entry.children));
        break;
      case TrayMenuItem::Kind::kCheck:
        item = gtk_check_menu_item_new_with_label(entry.label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked ? TRUE : FALSE);
        check_items_[entry.id] = item;
        break;
      case TrayMenuItem::Kind::kPlain:
        item = gtk_menu_item_new_with_label(entry.label.c_str());
        break;
    }
    gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
    if (!entry.id.empty()) {
      ids_[item] = entry.id;
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
  }
  gtk_widget_show_all(shell);
  return shell;
}

std::optional<std::string> StatusNotifierTray::build(TrayIconOptions options) {
#ifdef ORVEX_HAVE_APPINDICATOR
  if (!watcher_present()) return std::string(kNoWatcherError);
  options_ = std::move(options);
  setting_ = true;
  GtkWidget* menu = build_menu(options_.menu);
  setting_ = false;
  AppIndicator* indicator = app_indicator_new(std::string(identity::kIdentifier).c_str(), "orvex",
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) {
    gtk_widget_destroy(menu);
    return std::string("the status-notifier item could not be created");
  }
  app_indicator_set_title(indicator, options_.tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  indicator_ = indicator;
  return std::nullopt;
#else
  (void)options;
  (void)watcher_present;
  return std::string("this build has no status-notifier support");
#endif
}

void StatusNotifierTray::set_checked(const std::string& id, bool checked) {
  auto it = check_items_.find(id);
  if (it == check_items_.end()) return;
  setting_ = true;
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked ? TRUE : FALSE);
  setting_ = false;
}

void StatusNotifierTray::chosen(GtkWidget* item) {
  if (setting_) return;
  auto it = ids_.find(item);
  if (it == ids_.end()) return;
  // A check item has already flipped its own mark; the shell decides what it
  // shows, so the mark goes back to what the user saw until the shell sets it.
  if (GTK_IS_CHECK_MENU_ITEM(item)) {
    setting_ = true;
    GtkCheckMenuItem* check = GTK_CHECK_MENU_ITEM(item);
    gtk_check_menu_item_set_active(check, gtk_check_menu_item_get_active(check) ? FALSE : TRUE);
    setting_ = false;
  }
  if (options_.on_menu_event) options_.on_menu_event(it->second);
}

}  // namespace orvex::gtk
