// The contract on the WebKitGTK web view: the real shell window on an X
// display (Xvfb in CI), real pages from a loopback server. Skipped without a
// display.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "platform/gtk/gtk_window_shell.h"
#include "tests/webview_contract/served_harness.h"

namespace orvex::contract {
namespace {

// Counts every GTK toplevel, the shell's own window included.
int count_toplevels() {
  GList* windows = gtk_window_list_toplevels();
  const int count = static_cast<int>(g_list_length(windows));
  g_list_free(windows);
  return count;
}

// The web view of the shell's only window.
GtkWidget* find_web_view() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    // Each toplevel is taken as a GtkBin, so only a web view set directly as a window's child is
    // found.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) found = child;
  }
  g_list_free(windows);
  return found;
}

class GtkHarness final : public ServedHarness {
 public:
  GtkHarness() : shell_(std::make_unique<gtk::GtkWindowShell>()) {}
  ~GtkHarness() override {
    // Closes the main window if it is still open, then spins the loop for 100 ms so the close is
    // processed before the shell is destroyed.
    if (auto window = shell_->find_window("main")) window->close();
    run_for(std::chrono::milliseconds(100));
  }

  WindowShell& shell() override { return *shell_; }

  bool run_until(const std::function<bool()>& done) override {
    // Polls without blocking until done holds or 30 seconds pass; the final check lets a condition
    // met on the last pass still count.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }

  bool decides_replaced_navigations() const override { return false; }

  // Every toplevel except the shell's own window counts as foreign; e.g. one window opened by a
  // page gives 2 - 1 = 1.
  int foreign_windows() override { return count_toplevels() - 1; }

 protected:
  void click(Window&, int x, int y) override {
    GtkWidget* view = find_web_view();
    ASSERT_NE(view, nullptr);
    GdkWindow* target = gtk_widget_get_window(view);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
    // Motion, then press and release of button 1, each at x, y in the view's window coordinates,
    // dispatched synchronously so the engine sees one click.
    for (const GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      if (type == GDK_MOTION_NOTIFY) {
        // The window is referenced because freeing the event releases a reference to it.
        event->motion.window = GDK_WINDOW(g_object_ref(target));
        event->motion.time = GDK_CURRENT_TIME;
        event->motion.x = x;
        event->motion.y = y;
      } else {
        event->button.window = GDK_WINDOW(g_object_ref(target));
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = x;
        event->button.y = y;
        event->button.button = 1;
      }
      gdk_event_set_device(event, pointer);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }

 private:
  void run_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  }

  std::unique_ptr<gtk::GtkWindowShell> shell_;
};

std::unique_ptr<Harness> make_gtk_harness() {
  // Runs once per process and only on X11; without a display, gtk_init_check fails and every call
  // returns nullptr.
  static const bool display = [] {
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != 0;
  }();
  if (!display) return nullptr;
  return std::make_unique<GtkHarness>();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(WebKitGtk, WebViewContract, ::testing::Values(HarnessFactory(make_gtk_harness)));

}  // namespace orvex::contract
