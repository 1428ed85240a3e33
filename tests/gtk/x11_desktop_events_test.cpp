// The desktop calls the guards make eight times a second: they answer from
// the server's events while nothing changes, and follow every change.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/gtk/x11_connection.h"
#include "platform/gtk/x11_desktop.h"
#include "platform/gtk/x11_event_cache.h"

namespace orvex::gtk {
namespace {

bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// Requests the adapter's connection has sent so far.
unsigned long requests_sent() {
  auto& x = X11Connection::instance();
  std::lock_guard lock(x.mutex());
  return XNextRequest(x.display());
}

class X11DesktopEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    other_ = XOpenDisplay(nullptr);
    if (other_ == nullptr || X11Connection::instance().display() == nullptr) GTEST_SKIP() << "no X display";
    window_ = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 10, 20, 300, 200, 0, 0, 0);
    XMapWindow(other_, window_);
    XSync(other_, False);
    handle_ = static_cast<NativeHandle>(window_);
  }
  void TearDown() override {
    if (other_ != nullptr) XCloseDisplay(other_);
  }

  Display* other_ = nullptr;
  ::Window window_ = 0;
  NativeHandle handle_ = 0;
  X11Desktop desktop_;
};

TEST_F(X11DesktopEvents, APassWhileNothingChangesSendsNoRequest) {
  ASSERT_TRUE(eventually([&] { return desktop_.is_window_visible(handle_); }));
  desktop_.cursor_position();
  const unsigned long before = requests_sent();
  // The cursor guard's pass: existence, visibility, pointer, rectangle.
  for (int pass = 0; pass < 20; ++pass) {
    EXPECT_TRUE(desktop_.is_window(handle_));
    EXPECT_TRUE(desktop_.is_window_visible(handle_));
    EXPECT_TRUE(desktop_.cursor_position().has_value());
    EXPECT_EQ(desktop_.window_rect(handle_), (Rect{10, 20, 310, 220}));
  }
  // Nothing at all, unless the readings aged meanwhile (4 requests renew them).
  const unsigned long sent = requests_sent() - before;
  EXPECT_LE(sent, 8U) << "requests sent by 20 passes with nothing changing";
}

TEST_F(X11DesktopEvents, ReadingsFollowEveryChange) {
  ASSERT_EQ(desktop_.window_rect(handle_), (Rect{10, 20, 310, 220}));
  XMoveResizeWindow(other_, window_, 50, 60, 400, 100);
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return desktop_.window_rect(handle_) == Rect{50, 60, 450, 160}; }));
  XUnmapWindow(other_, window_);
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return !desktop_.is_window_visible(handle_); }));
  EXPECT_TRUE(desktop_.is_window(handle_));
  XDestroyWindow(other_, window_);
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return !desktop_.is_window(handle_); }));

  // A warp by the shell itself is seen at once; one by another program
  // within the readings' age limit.
  ASSERT_TRUE(desktop_.set_cursor_position(PhysicalPosition{5, 6}));
  EXPECT_EQ(desktop_.cursor_position(), (PhysicalPosition{5, 6}));
  XWarpPointer(other_, None, DefaultRootWindow(other_), 0, 0, 0, 0, 70, 80);
  XSync(other_, False);
  EXPECT_TRUE(eventually([&] { return desktop_.cursor_position() == PhysicalPosition{70, 80}; }));
}

}  // namespace
}  // namespace orvex::gtk
