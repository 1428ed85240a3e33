#include "platform/gtk/gtk_window_shell.h"

#include <gtk/gtk.h>
#include <spawn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/assets/embedded_assets.h"
#include "platform/gtk/gtk_web_window.h"
#include "platform/gtk/lost_window_rescue.h"
#include "platform/gtk/randr_watch.h"

extern char** environ;

namespace orvex::gtk {

namespace {

// The built-in pages, answered from the assets compiled into the program.
void serve_builtin(WebKitURISchemeRequest* request, gpointer) {
  const char* host_path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // orvex://app/index.html: only the shell's own host serves pages.
  const std::string prefix = std::string(kBuiltinScheme) + "://" + kBuiltinHost + "/";
  const std::string full = uri != nullptr ? uri : "";
  std::optional<EmbeddedAsset> asset;
  if (full.compare(0, prefix.size(), prefix) == 0 && host_path != nullptr) asset = embedded_asset(host_path);
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page in the shell");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* data = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer owner) { delete static_cast<std::string*>(owner); }, bytes);
  const auto size = static_cast<gint64>(bytes->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  webkit_uri_scheme_request_finish(request, stream, size, asset->mime_type.c_str());
  g_object_unref(stream);
}

// Nothing is saved on a page's behalf: a download (and the file chooser or
// the save it leads to) is a way out of the kiosk.
void refuse_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

gboolean run_posted(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

GtkWindowShell::GtkWindowShell() : ui_thread_(std::this_thread::get_id()) {
  context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context_, kBuiltinScheme, serve_builtin, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kBuiltinScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBuiltinScheme);
  g_signal_connect(context_, "download-started", G_CALLBACK(refuse_download), nullptr);
  if (GdkScreen* screen = gdk_screen_get_default()) monitors_watch_ = watch_for_lost_windows(screen, *this);
  // GDK's signal follows GDK's view of the monitors, which can miss an output
  // switched off; the server's own events do not.
  randr_watch_ = std::make_unique<RandrWatch>([this] { rescue_lost_windows(*this); });
}

GtkWindowShell::~GtkWindowShell() {
  if (monitors_watch_ != 0) g_signal_handler_disconnect(gdk_screen_get_default(), monitors_watch_);
  if (context_ != nullptr) g_object_unref(context_);
}

WindowCreateResult GtkWindowShell::create_window(const WindowOptions& options) {
  if (!on_ui_thread()) return {nullptr, "windows are built on the UI thread"};
  {
    std::lock_guard lock(mutex_);
    if (windows_.count(options.label) != 0) {
      return {nullptr, "a window with label `" + options.label + "` already exists"};
    }
  }
  auto window = std::make_shared<GtkWebWindow>(*this, options);
  {
    std::lock_guard lock(mutex_);
    windows_[options.label] = window;
  }
  if (auto error = window->build(options)) {
    forget(options.label);
    return {nullptr, *error};
  }
  return {window, {}};
}

std::shared_ptr<Window> GtkWindowShell::find_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> GtkWindowShell::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> all;
  for (const auto& [label, window] : windows_) all.push_back(window);
  return all;
}

void GtkWindowShell::forget(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
    last = windows_.empty();
  }
  // The last window closed ends the loop, as on every desktop shell.
  if (last && running_.load()) exit(0);
}

void GtkWindowShell::post_to_ui(std::function<void()> task) {
  // Idle sources of one priority run in the order they were added.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), free_posted);
}

bool GtkWindowShell::on_ui_thread() const {
  return std::this_thread::get_id() == ui_thread_;
}

void GtkWindowShell::set_page_load_handler(
    std::function<void(const std::string&, const std::string&, PageLoadEvent)> handler) {
  page_load_handler_ = std::move(handler);
}

void GtkWindowShell::report_page_load(const std::string& label, const std::string& url, PageLoadEvent event) {
  if (page_load_handler_) page_load_handler_(label, url, event);
}

void GtkWindowShell::restart() {
  if (on_ui_thread()) {
    start_again();
    std::_Exit(0);
  }
  restart_pending_ = true;
  exit(2147483647);
}

bool GtkWindowShell::start_again() {
  // The new process must find the claim free, or it would hand its launch
  // to this one, which is on its way out.
  if (before_restart_) before_restart_();
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  std::vector<std::string> argv = argv_;
  if (argv.empty()) argv.emplace_back(path);
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, path, nullptr, nullptr, pointers.data(), environ) == 0;
}

void GtkWindowShell::exit(int code) {
  if (!on_ui_thread()) {
    post_to_ui([this, code] { exit(code); });
    return;
  }
  exit_code_ = code;
  if (running_.exchange(false)) gtk_main_quit();
}

int GtkWindowShell::run(std::function<void()> ready, std::function<void()> on_exit) {
  running_ = true;
  post_to_ui(std::move(ready));
  gtk_main();
  running_ = false;
  if (on_exit) on_exit();
  return exit_code_;
}

}  // namespace orvex::gtk
