// The window shell on a real X display (Xvfb in CI): built-in pages, the
// navigation decision for main frames only, page-load reports and the
// window's own colour. Skipped without a display.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/gtk_window_shell.h"
#include "platform/gtk/x11_desktop.h"
#include "platform/gtk/x11_screens.h"

namespace orvex::gtk {
namespace {

// Answers every request on 127.0.0.1 with one HTML page.
class PageServer {
 public:
  // `html` at "/page", an empty page at every other path.
  explicit PageServer(std::string html) : html_(std::move(html)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  // Connections accepted so far.
  int requests() const { return requests_.load(); }

 private:
  void serve() {
    for (;;) {
      const int connection = ::accept(fd_, nullptr, nullptr);
      if (connection < 0) return;
      requests_.fetch_add(1);
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string body = request.rfind("GET /page ", 0) == 0 ? html_ : "<p>other</p>";
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body;
      ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(connection);
    }
  }
  std::string html_;
  std::atomic<int> requests_{0};
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class GtkWindowShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gdk_set_allowed_backends("x11");
    display_ok_ = gtk_init_check(nullptr, nullptr) != 0;
  }
  void SetUp() override {
    if (!display_ok_) GTEST_SKIP() << "no X display";
    shell_ = std::make_unique<GtkWindowShell>();
    shell_->set_page_load_handler(
        [this](const std::string& label, const std::string& url, PageLoadEvent event) {
          loads_.push_back(label +
                           (event == PageLoadEvent::kStarted    ? " started "
                            : event == PageLoadEvent::kFinished ? " finished "
                                                                : " failed ") +
                           url);
        });
  }
  void TearDown() override {
    if (auto window = shell_ ? shell_->find_window("main") : nullptr) window->close();
    pump_for(std::chrono::milliseconds(100));
  }

  static bool pump_until(const std::function<bool()>& done,
                         std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }
  static void pump_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  }
  int finished() const {
    int count = 0;
    for (const auto& load : loads_) count += load.find(" finished ") != std::string::npos ? 1 : 0;
    return count;
  }
  WindowOptions options(std::variant<std::string, BuiltinPage> content) {
    WindowOptions o;
    o.label = "main";
    o.title = "Orvex test";
    o.content = std::move(content);
    o.inner_size = LogicalSize{400, 300};
    o.position = LogicalPosition{0, 0};
    o.decorations = false;
    o.background = Rgba{0x06, 0x08, 0x0a, 255};
    o.on_navigation = [this](const NavigationRequest& request) {
      const std::string& url = request.url;
      // The test's own page is always allowed and not recorded.
      if (url.size() > 5 && url.compare(url.size() - 5, 5, "/page") == 0) return NavigationDecision::kAllow;
      asked_.push_back(url);
      return refuse_ ? NavigationDecision::kRefuse : NavigationDecision::kAllow;
    };
    return o;
  }

  // The test's page, served over loopback HTTP (a file or data: page may
  // not navigate to http at all).
  std::string page_url(const std::string& html) {
    server_ = std::make_unique<PageServer>(html);
    return "http://127.0.0.1:" + std::to_string(server_->port()) + "/page";
  }
  std::unique_ptr<PageServer> server_;

  static inline bool display_ok_ = false;

  std::unique_ptr<GtkWindowShell> shell_;
  std::vector<std::string> loads_;
  std::vector<std::string> asked_;
  bool refuse_ = false;
};

TEST_F(GtkWindowShellTest, BuiltinPageIsServedUnderTheShellsOrigin) {
  ASSERT_TRUE(shell_->create_window(options(BuiltinPage{"/index.html"})).window);
  ASSERT_TRUE(pump_until([&] { return finished() == 1; }));
  EXPECT_EQ(loads_.front(), "main started orvex://app/index.html");
  EXPECT_EQ(loads_.back(), "main finished orvex://app/index.html");
  EXPECT_EQ(asked_, std::vector<std::string>{"orvex://app/index.html"});
  EXPECT_FALSE(shell_->create_window(options(BuiltinPage{"/index.html"})).window) << "label taken";
}

// An iframe's own navigation is not the kiosk's: the decision never sees it.
// The main frame's command URL and web page are decided, and a refused one
// leaves the page as it was.
TEST_F(GtkWindowShellTest, OnlyMainFrameNavigationsAreDecided) {
  refuse_ = true;
  const std::string page = page_url(
      "<body><iframe src='/frame'></iframe><script>"
      "setTimeout(function(){location.href='orvex-test:go'},300);"
      "setTimeout(function(){location.href='/main'},800);"
      "setTimeout(function(){location.href='orvex-test:third'},1600);"
      "</script></body>");
  ASSERT_TRUE(shell_->create_window(options(page)).window);
  ASSERT_TRUE(pump_until([&] { return asked_.size() >= 3; })) << testing::PrintToString(asked_);
  pump_for(std::chrono::milliseconds(800));
  const std::string main = "http://127.0.0.1:" + std::to_string(server_->port()) + "/main";
  EXPECT_EQ(asked_, (std::vector<std::string>{"orvex-test:go", main, "orvex-test:third"}));
  EXPECT_EQ(finished(), 1) << "a refused navigation loads nothing";
  for (const auto& load : loads_) EXPECT_EQ(load.find("/main"), std::string::npos) << load;
}

// A link that opens a window of its own, clicked by the page's script, and a
// window.open from a timer have no user gesture: neither reaches the decision
// (no hand-off without a gesture) and no window opens; the page goes on
// running (its timers still fire and its navigations arrive).
TEST_F(GtkWindowShellTest, NewWindowsWithoutAGestureAreNotDecidedAndThePageGoesOn) {
  refuse_ = true;
  const std::string page = page_url(
      "<body><a id='out' href='https://lanterbrook.com/x' target='_blank'>x</a><script>"
      "setTimeout(function(){document.getElementById('out').click()},200);"
      "setTimeout(function(){window.open('mailto:someone@lanterbrook.com')},700);"
      "setTimeout(function(){location.href='orvex-test:after'},1200);"
      "</script></body>");
  ASSERT_TRUE(shell_->create_window(options(page)).window);
  ASSERT_TRUE(pump_until([&] { return !asked_.empty(); }, std::chrono::seconds(10)))
      << testing::PrintToString(asked_);
  pump_for(std::chrono::milliseconds(300));
  EXPECT_EQ(asked_, (std::vector<std::string>{"orvex-test:after"}));
  GList* windows = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(windows), 1u) << "no window of the page's choosing";
  g_list_free(windows);
}

// What the test sees of downloads beside the shell.
struct DownloadsSeen {
  int started = 0;
  int destinations = 0;
};

// Were it asked, the file would go to the temporary folder, not the
// user's downloads.
gboolean on_download_destination(WebKitDownload* download, gchar*, gpointer data) {
  ++static_cast<DownloadsSeen*>(data)->destinations;
  gchar* path = g_build_filename(g_get_tmp_dir(), "orvex-refused-download.csv", nullptr);
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  g_free(path);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  ++static_cast<DownloadsSeen*>(data)->started;
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_destination), data);
}

// A download the page starts is cancelled before a destination is even
// asked for: nothing is saved and no chooser opens.
TEST_F(GtkWindowShellTest, DownloadsAreRefused) {
  DownloadsSeen seen;
  const gulong watch =
      g_signal_connect(shell_->context(), "download-started", G_CALLBACK(on_download_started), &seen);
  const std::string page = page_url(
      "<body><a href='/report.csv' download='report.csv'>report</a>"
      "<script>setTimeout(function(){document.querySelector('a').click()},200);</script></body>");
  ASSERT_TRUE(shell_->create_window(options(page)).window);
  ASSERT_TRUE(pump_until([&] { return seen.started == 1; }));
  pump_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(seen.destinations, 0);
  g_signal_handler_disconnect(shell_->context(), watch);
}

TEST_F(GtkWindowShellTest, WindowColourShowsBeforeThePagePaints) {
  ASSERT_TRUE(shell_->create_window(options(std::string("about:blank"))).window);
  ASSERT_TRUE(pump_until([&] { return finished() == 1; }));
  pump_for(std::chrono::milliseconds(500));
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, 200, 150, 1, 1);
  ASSERT_NE(pixel, nullptr);
  const guchar* p = gdk_pixbuf_get_pixels(pixel);
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0x06, 0x08, 0x0a}));
  g_object_unref(pixel);
}

TEST_F(GtkWindowShellTest, WindowOperationsFromAnotherThreadRunOnTheUiThread) {
  auto window = shell_->create_window(options(std::string("about:blank"))).window;
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return finished() == 1; }));
  std::atomic<int> visible_after_hide{-1};  // -1: no answer yet, 2: the query failed
  std::thread worker([&] {
    window->hide();
    const auto visible = window->is_visible();  // waits for the UI thread
    visible_after_hide = visible ? (*visible ? 1 : 0) : 2;
  });
  ASSERT_TRUE(pump_until([&] { return visible_after_hide.load() != -1; }));
  worker.join();
  EXPECT_EQ(visible_after_hide.load(), 0);
  EXPECT_TRUE(window->native_handle().has_value());
}

// Full screen, then a window of its own size centred on the same screen:
// the order the placement uses. The window system applies each step later;
// the centring must use the size just asked for.
TEST_F(GtkWindowShellTest, FullScreenThenCentredWindow) {
  auto window = shell_->create_window(options(std::string("about:blank"))).window;
  ASSERT_TRUE(window);
  ASSERT_TRUE(pump_until([&] { return finished() == 1; }));
  window->set_fullscreen(true);
  pump_for(std::chrono::milliseconds(300));
  window->set_fullscreen(false);
  window->set_size(LogicalSize{1000, 500});
  window->set_position(PhysicalPosition{0, 0});
  window->center();
  const auto handle = window->native_handle();
  ASSERT_TRUE(handle);
  X11Desktop desktop;
  const auto screen = X11Screens().list();
  ASSERT_TRUE(screen && !screen->empty());
  const auto& s = screen->front();
  const Rect expected{s.work_x + (static_cast<int>(s.work_width) - 1000) / 2,
                      s.work_y + (static_cast<int>(s.work_height) - 500) / 2, 0, 0};
  EXPECT_TRUE(pump_until(
      [&] {
        const auto rect = desktop.window_rect(*handle);
        return rect && rect->left == expected.left && rect->top == expected.top &&
               rect->right - rect->left == 1000;
      },
      std::chrono::seconds(5)))
      << [&] {
           const auto r = desktop.window_rect(*handle).value_or(Rect{});
           return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                  std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
         }();
}

// A page in a window that may reach only its own port tries every way to
// reach another service on this machine: fetches by each loopback name, an
// image, a form post into a frame. None of them may arrive; the page's own
// origin still answers.
TEST_F(GtkWindowShellTest, AWindowKeptFromLoopbackReachesOnlyItsOwnPort) {
  PageServer victim("<p>secret</p>");
  const std::string target = std::to_string(victim.port());
  const std::string page = page_url(
      "<body><iframe name=f></iframe><script>"
      "var own='no';"
      "fetch('/other').then(function(r){return "
      "r.text()}).then(function(t){own=t.indexOf('other')>=0?'yes':'no'});"
      "fetch('http://127.0.0.1:" +
      target +
      "/fetch',{mode:'no-cors'}).catch(function(){});"
      "fetch('http://localhost:" +
      target +
      "/fetch',{mode:'no-cors'}).catch(function(){});"
      "fetch('http://127.0.0.2:" +
      target +
      "/fetch',{mode:'no-cors'}).catch(function(){});"
      "new Image().src='http://127.0.0.1:" +
      target +
      "/image';"
      "var form=document.createElement('form');form.method='post';form.target='f';"
      "form.action='http://127.0.0.1:" +
      target +
      "/post';document.body.appendChild(form);form.submit();"
      "setTimeout(function(){location.href='orvex-test:done?own='+own},1500);"
      "</script></body>");
  WindowOptions o = options(page);
  o.loopback_ports = std::vector<std::uint16_t>{static_cast<std::uint16_t>(server_->port())};
  refuse_ = true;
  ASSERT_TRUE(shell_->create_window(o).window);
  ASSERT_TRUE(pump_until([&] { return !asked_.empty(); })) << "the page never finished";
  pump_for(std::chrono::milliseconds(300));
  EXPECT_EQ(asked_.front(), "orvex-test:done?own=yes");
  EXPECT_EQ(victim.requests(), 0) << "a request reached the other loopback service";
}

}  // namespace
}  // namespace orvex::gtk
