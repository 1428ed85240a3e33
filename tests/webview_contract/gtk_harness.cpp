// The contract on the WebKitGTK web view: the real shell window on an X
// display (Xvfb in CI), real pages from a loopback server. Skipped without a
// display.
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "platform/gtk/gtk_window_shell.h"
#include "tests/webview_contract/contract.h"
#include "tests/webview_contract/page_server.h"

namespace orvex::contract {
namespace {

int count_toplevels() {
  GList* windows = gtk_window_list_toplevels();
  const int count = static_cast<int>(g_list_length(windows));
  g_list_free(windows);
  return count;
}

std::string value_of(const std::string& url, const std::string& name) {
  const std::string key = name + "=";
  auto at = url.find("?");
  while (at != std::string::npos) {
    ++at;
    if (url.compare(at, key.size(), key) == 0) {
      return url.substr(at + key.size(), url.find('&', at) == std::string::npos
                                             ? std::string::npos
                                             : url.find('&', at) - at - key.size());
    }
    at = url.find('&', at);
  }
  return {};
}

const char* op_of(Act act) {
  switch (act) {
    case Act::kNavigate:
      return "nav";
    case Act::kOpenWindow:
      return "open";
    case Act::kNavigateTop:
      return "navtop";
    case Act::kBlobTop:
      return "blobtop";
  }
  return "";
}

// The web view of the shell's only window.
GtkWidget* find_web_view() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) found = child;
  }
  g_list_free(windows);
  return found;
}

// A real pointer click as the window system delivers it: the page sees a
// trusted event, and the engine a user gesture.
void click(int x, int y) {
  GtkWidget* view = find_web_view();
  ASSERT_NE(view, nullptr);
  GdkWindow* target = gtk_widget_get_window(view);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
  for (const GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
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

// A loopback port nothing listens on: bound, then closed.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

class GtkHarness final : public Harness {
 public:
  GtkHarness() : shell_(std::make_unique<gtk::GtkWindowShell>()) {}
  ~GtkHarness() override {
    if (auto window = shell_->find_window("main")) window->close();
    run_for(std::chrono::milliseconds(100));
  }

  WindowShell& shell() override { return *shell_; }

  bool run_until(const std::function<bool()>& done) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }

  std::string page_url() override { return base() + "/top"; }
  std::uint16_t page_port() override { return static_cast<std::uint16_t>(server_.port()); }
  std::string second_page_url() override { return base() + "/second"; }
  std::string init_script() override { return "window.__contract_init=(window.__contract_init||0)+1;"; }
  std::string early_script() override {
    return "window.__contract_evaluated=(window.__contract_evaluated||0)+1;";
  }

  void top_does(Window&, Act act, const std::string& url) override {
    last_top_ = server_.queue("top", op_of(act), url);
  }
  void frame_does(Window&, Act act, const std::string& url) override {
    last_frame_ = server_.queue("frame", op_of(act), url);
  }
  // The document arms the act for its next trusted tap; once it has, the
  // tap lands on it (the frame's corner, or the top document beside it).
  void top_taps(Window&, Act act, const std::string& url) override {
    last_top_ = server_.queue("top", "arm", url, op_of(act));
    ASSERT_TRUE(run_until([&] { return server_.acted("top") >= last_top_; }));
    click(420, 260);
  }
  void frame_taps(Window&, Act act, const std::string& url) override {
    last_frame_ = server_.queue("frame", "arm", url, op_of(act));
    ASSERT_TRUE(run_until([&] { return server_.acted("frame") >= last_frame_; }));
    click(100, 75);
  }
  std::string unreachable_url() override { return unreachable_; }
  void top_navigates_twice(Window&, const std::string& first, const std::string& second) override {
    last_top_ = server_.queue("top", "nav2", first, second);
  }

  bool decides_replaced_navigations() const override { return false; }

  Report report(Window&) override {
    // The frame first: what it did has reached the web view before the top
    // document's report (acted on, then one more poll).
    EXPECT_TRUE(run_until([&] { return server_.acted("frame") >= last_frame_; }));
    const int seq = server_.queue("top", "report", "");
    const std::string prefix = "orvex-contract:report?seq=" + std::to_string(seq) + "&";
    std::string found;
    EXPECT_TRUE(run_until([&] {
      for (const auto& url : decisions_->asked) {
        if (url.rfind(prefix, 0) == 0) found = url;
      }
      return !found.empty();
    })) << "no report from the page";
    Report report;
    report.document = value_of(found, "document");
    report.init_runs = std::atoi(value_of(found, "init").c_str());
    report.frame_init_runs = std::atoi(value_of(found, "frame").c_str());
    report.evaluated = std::atoi(value_of(found, "evaluated").c_str());
    report.focused = value_of(found, "focused") == "1";
    return report;
  }

  int foreign_windows() override { return count_toplevels() - 1; }

 private:
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  void run_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  }

  PageServer server_;
  std::string unreachable_ = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  std::unique_ptr<gtk::GtkWindowShell> shell_;
  int last_top_ = 0;
  int last_frame_ = 0;
};

std::unique_ptr<Harness> make_gtk_harness() {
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
