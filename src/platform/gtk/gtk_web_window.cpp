#include "platform/gtk/gtk_web_window.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <tuple>
#include <utility>

#include "core/assets/embedded_assets.h"
#include "core/backend/loopback_requests.h"
#include "platform/gtk/gtk_window_shell.h"
#include "platform/gtk/loopback_filter.h"
#include "platform/gtk/x11_screens.h"

namespace orvex::gtk {

namespace {

// How long a query from another thread waits for the UI thread. A UI thread
// that is stuck for longer gets "no answer", which the core treats as a
// failed question.
constexpr std::chrono::seconds kQueryLimit{5};

// A script world of the shell's own: the page's scripts (in the default
// world) and frames cannot see its objects, so only the top document's
// trusted input events reach the gesture channel.
constexpr char kShellWorld[] = "orvex-shell";
constexpr char kGestureChannel[] = "orvexTopGesture";
constexpr char kGestureWatcher[] =
    "(function(){var c=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers."
    "orvexTopGesture;if(!c)return;['pointerdown','mousedown','touchstart','keydown','click'].forEach("
    "function(t){window.addEventListener(t,function(e){if(e.isTrusted)c.postMessage(t);},true);});})();";
// WebKit lets a page act on a gesture for one second; a new-window request
// later than that after the top document's last gesture came from elsewhere.
constexpr auto kGestureLifetime = std::chrono::seconds(1);
// Navigation actions remembered to tell whether a main-frame load was the user's.
constexpr std::size_t kRecentActions = 16;

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
  return static_cast<GtkWebWindow*>(self)->decide_policy(decision, static_cast<int>(type)) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  static_cast<GtkWebWindow*>(self)->load_changed(static_cast<int>(event));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                        gpointer self) {
  const bool interrupted = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           g_error_matches(error, WEBKIT_POLICY_ERROR,
                                           WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  const bool provisional = event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED;
  return static_cast<GtkWebWindow*>(self)->load_failed(failing_uri ? failing_uri : "", interrupted,
                                                       provisional)
             ? TRUE
             : FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  static_cast<GtkWebWindow*>(self)->new_window_requested(
      uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != 0);
  return nullptr;  // the shell opens no window of the page's choosing
}

void on_top_gesture(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->top_document_gesture();
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->focus_changed(true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->focus_changed(false);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->destroyed();
}

GdkRGBA to_gdk(Rgba colour) {
  return GdkRGBA{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
}

int to_int(double value) {
  return static_cast<int>(value + (value >= 0 ? 0.5 : -0.5));
}

}  // namespace

std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return lower(std::string(url.substr(0, colon)));
}

bool is_loadable_scheme(std::string_view scheme, std::string_view builtin_scheme) {
  return scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob" ||
         scheme == builtin_scheme;
}

bool is_inert_scheme(std::string_view scheme) {
  return scheme == "about";
}

GtkWebWindow::GtkWebWindow(GtkWindowShell& shell, const WindowOptions& options)
    : shell_(shell),
      label_(options.label),
      builtin_scheme_(shell.builtin_origin().scheme),
      on_navigation_(options.on_navigation),
      on_focus_changed_(options.on_focus_changed) {}

GtkWebWindow::~GtkWebWindow() {
  if (content_ != nullptr) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

std::optional<std::string> GtkWebWindow::build(const WindowOptions& options) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (options.init_script) {
    WebKitUserScript* script =
        webkit_user_script_new(options.init_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_in_world(content, kGestureChannel, kShellWorld);
  g_signal_connect(content, "script-message-received::orvexTopGesture", G_CALLBACK(on_top_gesture), this);
  WebKitUserScript* watcher = webkit_user_script_new_for_world(
      kGestureWatcher, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kShellWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, watcher);
  webkit_user_script_unref(watcher);
  content_ = content;
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.context(),
                                            "user-content-manager", content, nullptr));
  if (view == nullptr) return std::string("the web view could not be created");
  view_ = WEBKIT_WEB_VIEW(view);
  // window.open needs a user gesture, as in a browser (see
  // new_window_requested for the rest).
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // None of the shell's windows ever goes back: a page kept for a back
  // navigation (the splash after it hands over to the dashboard) would only
  // hold the web process's memory for good.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  const GdkRGBA background = to_gdk(options.background);
  webkit_web_view_set_background_color(view_, &background);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_decorated(window, options.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(window, options.resizable ? TRUE : FALSE);
  gtk_window_set_keep_above(window, options.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(window, options.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_window_set_focus_on_map(window, options.focused ? TRUE : FALSE);
  // The window's own colour shows until the page paints.
  GtkCssProvider* css = gtk_css_provider_new();
  char colour[64];
  g_snprintf(colour, sizeof colour, "window { background-color: #%02x%02x%02x; }", options.background.r,
             options.background.g, options.background.b);
  gtk_css_provider_load_from_data(css, colour, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  if (options.inner_size) {
    asked_size_ = std::make_pair(to_int(options.inner_size->width), to_int(options.inner_size->height));
    gtk_window_set_default_size(window, asked_size_->first, asked_size_->second);
  }
  if (options.min_inner_size) set_min_size(options.min_inner_size);
  if (options.position) {
    asked_position_ = std::make_pair(to_int(options.position->x), to_int(options.position->y));
    gtk_window_move(window, asked_position_->first, asked_position_->second);
  }
  gtk_container_add(GTK_CONTAINER(window_), view);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  // Realised now so that the native handle exists before the first showing.
  gtk_widget_realize(window_);
  gtk_widget_show(view);
  if (options.fullscreen) {
    fullscreen_ = true;
    fill_monitor();
  }
  if (options.visible) gtk_widget_show(window_);
  // The page area holds the keyboard focus from the start, so that a key
  // (F11) reaches the page without a click first.
  if (options.focused) {
    gtk_widget_grab_focus(view);
    if (options.visible) {
      gtk_window_present(window);
      if (GdkWindow* gdk_window = gtk_widget_get_window(window_))
        gdk_window_focus(gdk_window, GDK_CURRENT_TIME);
    }
  }

  std::string uri;
  if (const auto* page = std::get_if<BuiltinPage>(&options.content)) {
    uri = std::string(kBuiltinScheme) + "://" + kBuiltinHost + page->path;
  } else {
    uri = std::get<std::string>(options.content);
  }
  if (!options.loopback_ports) {
    webkit_web_view_load_uri(view_, uri.c_str());
    return std::nullopt;
  }
  // Nothing loads before the filter is in place.
  std::string identifier = "loopback";
  for (const std::uint16_t port : *options.loopback_ports) identifier += "-" + std::to_string(port);
  std::weak_ptr<GtkWebWindow> weak = weak_from_this();
  add_content_filter(content_, identifier, loopback_block_rules(*options.loopback_ports),
                     [weak, uri, label = label_](std::optional<std::string> error) {
                       auto self = weak.lock();
                       if (!self || self->closed_ || self->view_ == nullptr) return;
                       if (error) {
                         g_warning("window %s shows nothing: %s", label.c_str(), error->c_str());
                         return;
                       }
                       webkit_web_view_load_uri(self->view_, uri.c_str());
                     });
  return std::nullopt;
}

// WebKitGTK's navigation decisions carry no main-frame flag: a frame's own
// navigation arrives here just like the top document's. So no decision is
// taken here. Navigations that load a page (http, https, the built-in
// scheme, data: and blob:) are decided when their response arrives, where WebKit says whether
// it is the top document's own resource; refusing there keeps the page on
// show with its state. Every other scheme (the shell's command URLs, mailto:,
// tel:...) is let through to fail: WebKit reports only the top document's
// failures (load-failed), and that is where the decision is consulted, with
// the error page suppressed so that the page stays with its state. A frame's
// command URL or hand-off fails inside the frame and is never decided. The
// cost: like any navigation that passes WebKit's policy, a command URL stops
// the page's requests still in flight.
bool GtkWebWindow::decide_policy(void* raw_decision, int raw_type) {
  auto* decision = static_cast<WebKitPolicyDecision*>(raw_decision);
  const auto type = static_cast<WebKitPolicyDecisionType>(raw_type);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!on_navigation_ || !webkit_response_policy_decision_is_main_frame_main_resource(response))
      return false;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const std::string uri =
        request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    if (!is_loadable_scheme(scheme_of(uri), builtin_scheme_)) return false;
    decided_url_ = uri;
    if (on_navigation_(request_for(uri, action_was_users(uri))) == NavigationDecision::kRefuse) {
      webkit_policy_decision_ignore(decision);
      return true;
    }
    return false;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (recent_actions_.size() == kRecentActions) recent_actions_.erase(recent_actions_.begin());
    recent_actions_.emplace_back(uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != 0);
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link with a target of its own: no window opens; the decision hears
    // of it as of window.open.
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    new_window_requested(uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != 0);
    webkit_policy_decision_ignore(decision);
    return true;
  }
  webkit_policy_decision_use(decision);
  return true;
}

// The page-load reports follow the main frame: "started" once the new page is
// committed (before that WebKit still reports the old page's URL, and the
// navigation may yet be refused or fail), "finished" when that page has
// loaded. A navigation that never commits (refused, a command URL, replaced)
// reports nothing, though WebKit announces its start and its end.
void GtkWebWindow::load_changed(int raw_event) {
  const auto event = static_cast<WebKitLoadEvent>(raw_event);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      decided_url_.clear();
      break;
    case WEBKIT_LOAD_COMMITTED: {
      const char* raw_uri = webkit_web_view_get_uri(view_);
      committed_url_ = raw_uri ? raw_uri : "";
      committed_ = true;
      first_commit_seen_ = true;
      shell_.report_page_load(label_, committed_url_, PageLoadEvent::kStarted);
      run_waiting_scripts();
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      if (committed_) shell_.report_page_load(label_, committed_url_, PageLoadEvent::kFinished);
      committed_ = false;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

// A failure before the new document committed is no page: WebKit's error
// page is never shown (it would be reported as a page load of the URL), the
// old page stays, and "failed" is reported for an allowed navigation. A
// failure after the commit leaves the page that committed, whose "finished"
// follows.
bool GtkWebWindow::load_failed(const std::string& uri, bool interrupted, bool provisional) {
  const std::string scheme = scheme_of(uri);
  if (!is_loadable_scheme(scheme, builtin_scheme_) && !is_inert_scheme(scheme)) {
    // The top document asked for a command URL or a hand-off (see
    // decide_policy). A second one in quick succession interrupts the
    // first, which still counts.
    const NavigationDecision decision =
        on_navigation_ ? on_navigation_(request_for(uri, action_was_users(uri))) : NavigationDecision::kAllow;
    if (decision == NavigationDecision::kAllow && !interrupted) report_failed(uri);
    return true;
  }
  // Refused by the decision, or replaced: no error page, the page stays.
  if (interrupted) return true;
  if (!provisional) return false;
  // A load that failed before its response (connection refused) was never
  // decided.
  if (on_navigation_ && uri != decided_url_ && !is_inert_scheme(scheme)) {
    decided_url_ = uri;
    if (on_navigation_(request_for(uri, action_was_users(uri))) == NavigationDecision::kRefuse) return true;
  }
  report_failed(uri);
  return true;
}

void GtkWebWindow::report_failed(const std::string& url) {
  shell_.report_page_load(label_, url, PageLoadEvent::kFailed);
}

NavigationRequest GtkWebWindow::request_for(const std::string& url, bool user_initiated) const {
  NavigationRequest request;
  request.url = url;
  request.top_document_url = committed_url_;
  request.top_document_gesture =
      last_top_gesture_ && std::chrono::steady_clock::now() - *last_top_gesture_ <= kGestureLifetime;
  request.user_initiated = user_initiated;
  return request;
}

bool GtkWebWindow::action_was_users(const std::string& url) const {
  for (auto it = recent_actions_.rbegin(); it != recent_actions_.rend(); ++it) {
    if (it->first == url) return it->second;
  }
  return false;
}

// A new-window request names no frame either; the top document's own input
// events do (the gesture channel): a request counts only when WebKit saw a
// gesture and the top document had one just before. No window opens.
void GtkWebWindow::new_window_requested(const std::string& url, bool user_gesture) {
  if (!on_navigation_ || url.empty() || !user_gesture) return;
  NavigationRequest request = request_for(url, true);
  if (!request.top_document_gesture) return;
  request.new_window = true;
  on_navigation_(request);
}

void GtkWebWindow::top_document_gesture() {
  last_top_gesture_ = std::chrono::steady_clock::now();
}

void GtkWebWindow::run_waiting_scripts() {
  auto scripts = std::move(waiting_scripts_);
  waiting_scripts_.clear();
  for (const auto& script : scripts) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

void GtkWebWindow::focus_changed(bool focused) {
  if (on_focus_changed_) on_focus_changed_(focused);
}

void GtkWebWindow::destroyed() {
  closed_ = true;
  window_ = nullptr;
  view_ = nullptr;
  shell_.forget(label_);
}

bool GtkWebWindow::operate(std::function<void(GtkWebWindow&)> operation) {
  if (shell_.on_ui_thread()) {
    if (closed_ || window_ == nullptr) return false;
    operation(*this);
    return true;
  }
  std::weak_ptr<GtkWebWindow> weak = weak_from_this();
  shell_.post_to_ui([weak, operation = std::move(operation)] {
    if (auto self = weak.lock(); self && !self->closed_ && self->window_ != nullptr) operation(*self);
  });
  return true;
}

template <typename T>
std::optional<T> GtkWebWindow::query(std::function<std::optional<T>(GtkWebWindow&)> question) {
  if (shell_.on_ui_thread()) {
    if (closed_ || window_ == nullptr) return std::nullopt;
    return question(*this);
  }
  auto answer = std::make_shared<std::promise<std::optional<T>>>();
  auto future = answer->get_future();
  std::weak_ptr<GtkWebWindow> weak = weak_from_this();
  shell_.post_to_ui([weak, answer, question = std::move(question)] {
    auto self = weak.lock();
    if (!self || self->closed_ || self->window_ == nullptr) {
      answer->set_value(std::nullopt);
      return;
    }
    answer->set_value(question(*self));
  });
  if (future.wait_for(kQueryLimit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

int GtkWebWindow::scale() const {
  return window_ != nullptr ? std::max(1, gtk_widget_get_scale_factor(window_)) : 1;
}

// Without a window manager, or with one that puts it elsewhere, a full-screen
// request alone leaves the window where and as large as it was: move and size
// it to the monitor first.
void GtkWebWindow::fill_monitor() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  GdkMonitor* monitor =
      gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_move(window, area.x, area.y);
  gtk_window_resize(window, area.width, area.height);
  asked_position_ = std::make_pair(area.x, area.y);
  asked_size_ = std::make_pair(area.width, area.height);
  gtk_window_fullscreen(window);
}

// The screen comes from the same RandR inventory the placement chose it
// from; GDK's own monitor list may lag behind the X server, and where the
// window is now says nothing about where it is meant to be.
bool GtkWebWindow::fill_screen(const ScreenInfo& screen) {
  const auto screens = X11Screens().list();
  if (!screens) return false;
  const auto found = std::find_if(screens->begin(), screens->end(), [&](const ScreenInfo& s) {
    return s.x == screen.x && s.y == screen.y && s.width == screen.width && s.height == screen.height;
  });
  if (found == screens->end()) return false;
  const int s = scale();
  const int x = screen.x / s;
  const int y = screen.y / s;
  const int width = static_cast<int>(screen.width) / s;
  const int height = static_cast<int>(screen.height) / s;
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_move(window, x, y);
  gtk_window_resize(window, width, height);
  asked_position_ = std::make_pair(x, y);
  asked_size_ = std::make_pair(width, height);
  // GTK sends a move only once an earlier resize is answered: the native
  // window is placed at once, so that without a window manager it is there,
  // and with one the move reaches it before the full-screen request.
  if (GdkWindow* gdk_window = gtk_widget_get_window(window_))
    gdk_window_move_resize(gdk_window, x, y, width, height);
  request_fullscreen(static_cast<int>(found - screens->begin()));
  return true;
}

// A window manager that knows _NET_WM_FULLSCREEN_MONITORS is told the
// monitor by its Xinerama index, which is the RandR monitor order the
// screens are listed in. One that does not fills the monitor the window is
// on, which the move before this made the right one.
void GtkWebWindow::request_fullscreen(std::optional<int> monitor) {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (monitor && gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    GdkAtom hint = gdk_atom_intern_static_string("_NET_WM_FULLSCREEN_MONITORS");
    if (gdk_x11_screen_supports_net_wm_hint(screen, hint)) {
      GdkDisplay* display = gtk_widget_get_display(window_);
      Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
      const ::Window xid = gdk_x11_window_get_xid(gdk_window);
      const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_FULLSCREEN_MONITORS");
      if (gtk_widget_get_mapped(window_)) {
        XClientMessageEvent message{};
        message.type = ClientMessage;
        message.window = xid;
        message.message_type = atom;
        message.format = 32;
        for (int i = 0; i < 4; ++i) message.data.l[i] = *monitor;
        message.data.l[4] = 1;  // a normal application
        XSendEvent(xdisplay, gdk_x11_window_get_xid(gdk_screen_get_root_window(screen)), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, reinterpret_cast<XEvent*>(&message));
      } else {
        const long monitors[4] = {*monitor, *monitor, *monitor, *monitor};
        XChangeProperty(xdisplay, xid, atom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(monitors), 4);
      }
    }
  }
  gtk_window_fullscreen(GTK_WINDOW(window_));
}

bool GtkWebWindow::show() {
  return operate([](GtkWebWindow& w) { gtk_widget_show(w.window_); });
}

bool GtkWebWindow::hide() {
  return operate([](GtkWebWindow& w) { gtk_widget_hide(w.window_); });
}

bool GtkWebWindow::unminimize() {
  return operate([](GtkWebWindow& w) { gtk_window_deiconify(GTK_WINDOW(w.window_)); });
}

bool GtkWebWindow::set_focus() {
  return operate([](GtkWebWindow& w) {
    gtk_window_present(GTK_WINDOW(w.window_));
    if (GdkWindow* gdk_window = gtk_widget_get_window(w.window_))
      gdk_window_focus(gdk_window, GDK_CURRENT_TIME);
  });
}

bool GtkWebWindow::set_fullscreen(bool on) {
  return operate([on](GtkWebWindow& w) {
    w.fullscreen_ = on;
    if (on) {
      w.fill_monitor();
    } else {
      gtk_window_unfullscreen(GTK_WINDOW(w.window_));
    }
  });
}

bool GtkWebWindow::set_fullscreen_on(const ScreenInfo& screen) {
  return operate([screen](GtkWebWindow& w) {
    w.fullscreen_ = true;
    if (!w.fill_screen(screen)) w.fill_monitor();
  });
}

bool GtkWebWindow::set_decorations(bool on) {
  return operate(
      [on](GtkWebWindow& w) { gtk_window_set_decorated(GTK_WINDOW(w.window_), on ? TRUE : FALSE); });
}

bool GtkWebWindow::set_skip_taskbar(bool skip) {
  return operate([skip](GtkWebWindow& w) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w.window_), skip ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w.window_), skip ? TRUE : FALSE);
  });
}

bool GtkWebWindow::set_always_on_top(bool on) {
  return operate(
      [on](GtkWebWindow& w) { gtk_window_set_keep_above(GTK_WINDOW(w.window_), on ? TRUE : FALSE); });
}

// Shadows belong to the window manager's theme on X11.
bool GtkWebWindow::set_shadow(bool) {
  return operate([](GtkWebWindow&) {});
}

bool GtkWebWindow::set_min_size(std::optional<LogicalSize> size) {
  return operate([size](GtkWebWindow& w) {
    if (!size) return;  // nothing removes the limit
    GdkGeometry hints{};
    hints.min_width = to_int(size->width);
    hints.min_height = to_int(size->height);
    gtk_window_set_geometry_hints(GTK_WINDOW(w.window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  });
}

bool GtkWebWindow::set_position(PhysicalPosition position) {
  return operate([position](GtkWebWindow& w) {
    const int s = w.scale();
    w.asked_position_ = std::make_pair(position.x / s, position.y / s);
    gtk_window_move(GTK_WINDOW(w.window_), position.x / s, position.y / s);
  });
}

bool GtkWebWindow::set_position(LogicalPosition position) {
  return operate([position](GtkWebWindow& w) {
    w.asked_position_ = std::make_pair(to_int(position.x), to_int(position.y));
    gtk_window_move(GTK_WINDOW(w.window_), to_int(position.x), to_int(position.y));
  });
}

bool GtkWebWindow::set_size(LogicalSize size) {
  return operate([size](GtkWebWindow& w) {
    w.asked_size_ = std::make_pair(std::max(1, to_int(size.width)), std::max(1, to_int(size.height)));
    gtk_window_resize(GTK_WINDOW(w.window_), w.asked_size_->first, w.asked_size_->second);
  });
}

bool GtkWebWindow::set_size(PhysicalSize size) {
  return operate([size](GtkWebWindow& w) {
    const int s = w.scale();
    w.asked_size_ = std::make_pair(std::max(1, static_cast<int>(size.width) / s),
                                   std::max(1, static_cast<int>(size.height) / s));
    gtk_window_resize(GTK_WINDOW(w.window_), w.asked_size_->first, w.asked_size_->second);
  });
}

// Centred in the work area of the screen that holds the window. The window
// system applies moves and resizes later, so the geometry asked for last
// counts, not the one GTK last heard of.
bool GtkWebWindow::center() {
  return operate([](GtkWebWindow& w) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(GTK_WINDOW(w.window_), &x, &y);
    gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
    if (w.asked_position_) std::tie(x, y) = *w.asked_position_;
    if (w.asked_size_) std::tie(width, height) = *w.asked_size_;
    const int s = w.scale();
    const auto screens = X11Screens().list();
    if (!screens) return;
    const auto screen = screen_holding(*screens, Rect{x * s, y * s, (x + width) * s, (y + height) * s});
    if (!screen) return;
    const int work_x = screen->work_x / s;
    const int work_y = screen->work_y / s;
    const int work_width = static_cast<int>(screen->work_width) / s;
    const int work_height = static_cast<int>(screen->work_height) / s;
    const int left = work_x + (work_width - width) / 2;
    const int top = work_y + (work_height - height) / 2;
    w.asked_position_ = std::make_pair(left, top);
    gtk_window_move(GTK_WINDOW(w.window_), left, top);
    // GTK holds a move back while a resize it asked for is unanswered, and
    // may then drop it: place the native window at once as well.
    if (GdkWindow* gdk_window = gtk_widget_get_window(w.window_)) {
      gdk_window_move_resize(gdk_window, left, top, width, height);
    }
  });
}

bool GtkWebWindow::close() {
  return operate([](GtkWebWindow& w) { gtk_widget_destroy(w.window_); });
}

std::optional<bool> GtkWebWindow::is_visible() {
  return query<bool>(
      [](GtkWebWindow& w) -> std::optional<bool> { return gtk_widget_get_visible(w.window_) != 0; });
}

std::optional<bool> GtkWebWindow::is_fullscreen() {
  return query<bool>([](GtkWebWindow& w) -> std::optional<bool> { return w.fullscreen_; });
}

std::optional<PhysicalPosition> GtkWebWindow::outer_position() {
  return query<PhysicalPosition>([](GtkWebWindow& w) -> std::optional<PhysicalPosition> {
    GdkWindow* gdk_window = gtk_widget_get_window(w.window_);
    if (gdk_window == nullptr) return std::nullopt;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    const int s = w.scale();
    return PhysicalPosition{frame.x * s, frame.y * s};
  });
}

std::optional<ScreenInfo> GtkWebWindow::current_screen() {
  const auto handle = native_handle();
  if (!handle) return std::nullopt;
  return screen_holding_window(*handle);
}

// Always from a task of its own: it is asked for from inside WebKit's own
// signal handlers (a failed load), where a new load would re-enter it.
bool GtkWebWindow::load_builtin_page(std::string path) {
  if (closed_) return false;
  std::weak_ptr<GtkWebWindow> weak = weak_from_this();
  shell_.post_to_ui([weak, path = std::move(path)] {
    auto self = weak.lock();
    if (!self || self->closed_ || self->view_ == nullptr) return;
    const std::string uri = std::string(kBuiltinScheme) + "://" + kBuiltinHost + path;
    webkit_web_view_load_uri(self->view_, uri.c_str());
  });
  return true;
}

void GtkWebWindow::evaluate_script(std::string script) {
  operate([script = std::move(script)](GtkWebWindow& w) {
    // Before the first document commits, the script would run in the empty
    // initial document and be lost with it.
    if (!w.first_commit_seen_) {
      w.waiting_scripts_.push_back(script);
      return;
    }
    webkit_web_view_evaluate_javascript(w.view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

std::optional<NativeHandle> GtkWebWindow::native_handle() {
  return query<NativeHandle>([](GtkWebWindow& w) -> std::optional<NativeHandle> {
    GdkWindow* gdk_window = gtk_widget_get_window(w.window_);
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return std::nullopt;
    return static_cast<NativeHandle>(gdk_x11_window_get_xid(gdk_window));
  });
}

}  // namespace orvex::gtk
