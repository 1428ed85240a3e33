// The yardstick of the Linux start benchmark: a bare WebKitGTK window of the
// given size at the given place showing one page; it prints the time from
// process start to the first load finished and stays until it is ended.
// SCRIPT, when given, runs at the start of the page (as the shell's own
// script does), for example to give the splash page its port.
//
//   orvex-bare-webview URL X Y WIDTH HEIGHT [SCRIPT]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const auto g_start = std::chrono::steady_clock::now();

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
  std::printf("first page loaded after %.3f s\n", elapsed);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv) || argc < 6 || argc > 7) {
    std::fprintf(stderr, "usage: orvex-bare-webview URL X Y WIDTH HEIGHT [SCRIPT] (needs a display)\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[4]), std::atoi(argv[5]));
  GtkWidget* view = webkit_web_view_new();
  if (argc == 7) {
    WebKitUserScript* script =
        webkit_user_script_new(argv[6], WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)),
                                           script);
    webkit_user_script_unref(script);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
