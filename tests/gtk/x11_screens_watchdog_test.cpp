// The display watchdog's pass on a real X server (Xvfb in CI): how many
// requests it costs the adapter's connection, and that its answers follow a
// layout changed through RandR, as a settings panel or xrandr changes it.
// Skipped without a display.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/watchdog/display_watchdog.h"
#include "platform/gtk/x11_connection.h"
#include "platform/gtk/x11_screens.h"
#include "tests/support/kiosk_world.h"
#include "tests/support/watchdog_timeline.h"

namespace orvex::gtk {
namespace {

// Requests the adapter's connection has sent so far.
unsigned long requests_sent() {
  auto& x = X11Connection::instance();
  std::lock_guard lock(x.mutex());
  return XNextRequest(x.display());
}

const DisplayAdapter* adapter_named(const AdapterList& adapters, const std::string& name) {
  const auto found = std::find_if(adapters.begin(), adapters.end(),
                                  [&](const DisplayAdapter& a) { return a.device_name == name; });
  return found == adapters.end() ? nullptr : &*found;
}

const ScreenInfo* screen_named(const ScreenList& screens, const std::string& name) {
  const auto found =
      std::find_if(screens.begin(), screens.end(), [&](const ScreenInfo& s) { return s.name == name; });
  return found == screens.end() ? nullptr : &*found;
}

// Two monitors named like Edges (so a pass also reads the display outputs to
// choose between them) are added on a connection of the test's own; the
// first connected output's mode and the primary output are put back after.
class X11ScreensForTheWatchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    other_ = XOpenDisplay(nullptr);
    if (other_ == nullptr || X11Connection::instance().display() == nullptr) GTEST_SKIP() << "no X display";
    root_ = DefaultRootWindow(other_);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(other_, &event_base, &error_base) || !XRRQueryVersion(other_, &major, &minor) ||
        major * 100 + minor < 105) {
      GTEST_SKIP() << "no RandR 1.5";
    }
    add_monitor("ORVEX-EDGE-A", 0);
    add_monitor("ORVEX-EDGE-B", 960);
    resources_ = XRRGetScreenResourcesCurrent(other_, root_);
    ASSERT_NE(resources_, nullptr);
    for (int i = 0; i < resources_->noutput && output_ == None; ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(other_, resources_, resources_->outputs[i]);
      if (info != nullptr && info->connection == RR_Connected && info->crtc != None) {
        output_ = resources_->outputs[i];
        output_name_ = std::string(info->name, static_cast<std::size_t>(info->nameLen));
        crtc_ = info->crtc;
      }
      if (info != nullptr) XRRFreeOutputInfo(info);
    }
    ASSERT_NE(output_, None) << "no connected output";
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(other_, resources_, crtc_);
    ASSERT_NE(crtc, nullptr);
    original_mode_ = crtc->mode;
    original_x_ = crtc->x;
    original_y_ = crtc->y;
    XRRFreeCrtcInfo(crtc);
    original_primary_ = XRRGetOutputPrimary(other_, root_);
  }

  void TearDown() override {
    if (other_ == nullptr) return;
    if (test_mode_ != None) {
      XRRScreenResources* now = XRRGetScreenResourcesCurrent(other_, root_);
      XRRSetCrtcConfig(other_, now, crtc_, CurrentTime, original_x_, original_y_, original_mode_, RR_Rotate_0,
                       &output_, 1);
      XRRFreeScreenResources(now);
      XRRDeleteOutputMode(other_, output_, test_mode_);
      XRRDestroyMode(other_, test_mode_);
    }
    if (resources_ != nullptr) {
      XRRSetOutputPrimary(other_, root_, original_primary_);
      XRRFreeScreenResources(resources_);
    }
    for (const Atom name : monitors_) XRRDeleteMonitor(other_, root_, name);
    XSync(other_, False);
    XCloseDisplay(other_);
  }

  void add_monitor(const char* name, int x) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(other_, 0);
    monitor->name = XInternAtom(other_, name, False);
    monitor->x = x;
    monitor->y = 0;
    monitor->width = 960;
    monitor->height = 540;
    monitor->mwidth = 250;
    monitor->mheight = 140;
    XRRSetMonitor(other_, root_, monitor);
    monitors_.push_back(monitor->name);
    XRRFreeMonitors(monitor);
    XSync(other_, False);
  }

  // The output shows a 1280 x 720 mode added for the test, as a resolution
  // change does.
  void switch_to_1280x720() {
    XRRModeInfo info{};
    char name[] = "orvex-test-1280x720";
    info.width = 1280;
    info.height = 720;
    info.dotClock = 74250000;
    info.hSyncStart = 1390;
    info.hSyncEnd = 1430;
    info.hTotal = 1650;
    info.vSyncStart = 725;
    info.vSyncEnd = 730;
    info.vTotal = 750;
    info.name = name;
    info.nameLength = static_cast<unsigned int>(std::strlen(name));
    test_mode_ = XRRCreateMode(other_, root_, &info);
    XRRAddOutputMode(other_, output_, test_mode_);
    XSync(other_, False);
    XRRScreenResources* now = XRRGetScreenResourcesCurrent(other_, root_);
    const Status status = XRRSetCrtcConfig(other_, now, crtc_, CurrentTime, original_x_, original_y_,
                                           test_mode_, RR_Rotate_0, &output_, 1);
    XRRFreeScreenResources(now);
    XSync(other_, False);
    ASSERT_EQ(status, Success);
  }

  Display* other_ = nullptr;
  ::Window root_ = 0;
  std::vector<Atom> monitors_;
  XRRScreenResources* resources_ = nullptr;
  RROutput output_ = None;
  std::string output_name_;
  RRCrtc crtc_ = None;
  RRMode original_mode_ = None;
  int original_x_ = 0;
  int original_y_ = 0;
  RROutput original_primary_ = None;
  RRMode test_mode_ = None;
};

// A pass at rest reads the monitors once for the list and the primary
// screen (a request for the monitors, one for the work area) and asks for
// the outputs once (the screen resources and the primary output; their
// details are read again only when the server's configuration has changed).
TEST_F(X11ScreensForTheWatchdog, APassAtRestCostsFourRequests) {
  X11Screens x11;
  const auto layout = x11.list();
  ASSERT_TRUE(layout);
  ASSERT_NE(screen_named(*layout, "ORVEX-EDGE-A"), nullptr);
  ASSERT_NE(screen_named(*layout, "ORVEX-EDGE-B"), nullptr);
  test::KioskWorld world(*layout);
  world.start_kiosk();
  const KioskPlacement on_x = world.placement.reading(x11);
  DisplayWatchdog watchdog(on_x, world.desktop, test::kTimelineStart);
  ASSERT_TRUE(watchdog.pass(test::at_seconds(3)));
  world.clear();

  const unsigned long before = requests_sent();
  ASSERT_TRUE(watchdog.pass(test::at_seconds(6)));
  const unsigned long sent = requests_sent() - before;
  EXPECT_LE(sent, 4U) << "requests sent by one pass at rest";
  EXPECT_EQ(world.ops(), std::vector<std::string>{}) << "the pass found the kiosk out of place";
}

TEST_F(X11ScreensForTheWatchdog, AnswersFollowTheServersLayoutChanges) {
  X11Screens x11;
  const auto layout = x11.list();
  ASSERT_TRUE(layout);
  test::KioskWorld world(*layout);
  world.start_kiosk();
  const KioskPlacement on_x = world.placement.reading(x11);
  DisplayWatchdog watchdog(on_x, world.desktop, test::kTimelineStart);
  ASSERT_TRUE(watchdog.pass(test::at_seconds(3)));
  const auto adapters = x11.adapters();
  ASSERT_TRUE(adapters);
  const DisplayAdapter* shown = adapter_named(*adapters, output_name_);
  ASSERT_NE(shown, nullptr);
  ASSERT_FALSE(shown->width == 1280 && shown->height == 720) << "the server already shows the test's mode";

  // The primary output is read every time: no configuration timestamp moves for it.
  XRRSetOutputPrimary(other_, root_, output_);
  XSync(other_, False);
  const auto with_primary = x11.adapters();
  ASSERT_TRUE(with_primary);
  ASSERT_NE(adapter_named(*with_primary, output_name_), nullptr);
  EXPECT_TRUE(adapter_named(*with_primary, output_name_)->primary);
  XRRSetOutputPrimary(other_, root_, None);
  XSync(other_, False);
  const auto without_primary = x11.adapters();
  ASSERT_TRUE(without_primary);
  EXPECT_FALSE(adapter_named(*without_primary, output_name_)->primary);

  ASSERT_NO_FATAL_FAILURE(switch_to_1280x720());
  const auto changed = x11.adapters();
  ASSERT_TRUE(changed);
  const DisplayAdapter* now = adapter_named(*changed, output_name_);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->width, 1280U);
  EXPECT_EQ(now->height, 720U);
  const auto screens = x11.list();
  ASSERT_TRUE(screens);
  EXPECT_TRUE(std::any_of(screens->begin(), screens->end(),
                          [](const ScreenInfo& s) { return s.width == 1280 && s.height == 720; }));

  // The pass after the change sees the new layout: it tells the page, whose
  // notice reads the screens too, from the pass's own answers (the outputs'
  // details were read again above already).
  world.clear();
  const unsigned long before = requests_sent();
  ASSERT_TRUE(watchdog.pass(test::at_seconds(6)));
  EXPECT_LE(requests_sent() - before, 4U) << "requests sent by the pass that found the change";
  const auto ops = world.ops();
  EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const std::string& op) {
    return op.rfind("notice", 0) == 0;
  })) << testing::PrintToString(ops);
}

}  // namespace
}  // namespace orvex::gtk
