// The bridge's commands over the real kiosk placement, on the simulated
// platform with a real settings file: what a page's command URL does to the
// window and to display.json.
#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bridge/command_threads.h"
#include "core/bridge/home_bubble.h"
#include "core/bridge/kiosk_commands.h"
#include "core/bridge/kiosk_evaluation.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/bridge/kiosk_placement_operations.h"
#include "core/bridge/page_callbacks.h"
#include "core/ports/opener.h"
#include "platform/sim/sim_system.h"
#include "tests/support/dashboard_request.h"
#include "tests/support/kiosk_world.h"
#include "tests/unit/bridge/counting_spawner.h"

namespace orvex {
namespace {

using Ops = std::vector<std::string>;
using test::edge_at;
using test::kDisplay1;
using test::kDisplay2;
using test::primary_1080;

class NoOpener final : public Opener {
 public:
  bool open(const std::string&) override { return false; }
  bool reveal(const std::string&) override { return false; }
  bool launch(const std::string&, const std::vector<std::string>&) override { return false; }
};

// A page's kiosk: the world, the bridge wired to its placement, and the
// navigation decision on the kiosk window.
struct KioskPage {
  explicit KioskPage(ScreenList screens, std::optional<DisplayPrefs> prefs = std::nullopt)
      : world(std::move(screens), std::move(prefs)) {
    world.start_kiosk();
  }

  Ops navigate(const std::string& url) {
    world.clear();
    EXPECT_EQ(navigation.decide(test::dashboard_asks(url)), NavigationDecision::kRefuse) << url;
    spawner.join_all();
    return world.ops();
  }

  test::KioskWorld world;
  KioskPlacementOperations operations{world.placement};
  HomeBubble bubble{world.state, world.shell, world.desktop, operations};
  KioskCommands commands{world.state, world.shell, world.log, world.store, operations, bubble, {}};
  sim::SimThreadNames names;
  test::CountingSpawner spawner{names};
  NoOpener opener;
  sim::SimClock clock{0};
  CommandThreads threads{spawner, world.log, clock};
  std::atomic<std::uint16_t> backend_port{test::kDashboardPort};
  KioskNavigation navigation{commands, threads, opener, world.shell.builtin_origin(), backend_port, nullptr};
};

const Ops kEdgeFillAt1920 = {
    "show", "fullscreen off", "decorations off", "taskbar off", "move 1920,0", "fullscreen on", "focus"};

TEST(BridgeOnPlacement, GoHomeCollapsesTheEdgeKioskAndReturnPutsItBack) {
  KioskPage page(ScreenList{primary_1080(), edge_at(1920)});
  EXPECT_EQ(page.navigate("orvex-home:"),
            (Ops{"min size none", "fullscreen off", "decorations off", "taskbar off", "always on top on",
                 "shadow off", "size physical 84x84", "move 3158,8",
                 "desktop: corner preference kiosk do-not-round", "desktop: region kiosk ellipse 0,0-85,85",
                 "focus"}));
  EXPECT_TRUE(page.world.state.collapsed_to_bubble.load());
  const auto bubble = page.world.kiosk->state();
  EXPECT_EQ(bubble.width, 84u);
  EXPECT_EQ(bubble.height, 84u);

  Ops expected = {"desktop: corner preference kiosk default", "desktop: region kiosk none",
                  "always on top off", "shadow on", "min size 640x240"};
  expected.insert(expected.end(), kEdgeFillAt1920.begin(), kEdgeFillAt1920.end());
  expected.push_back("focus");
  EXPECT_EQ(page.navigate("orvex-home:return"), expected);
  EXPECT_FALSE(page.world.state.collapsed_to_bubble.load());
  const auto back = page.world.kiosk->state();
  EXPECT_TRUE(back.fullscreen);
  EXPECT_EQ(back.x, 1920);
  EXPECT_EQ(back.width, 2560u);
}

TEST(BridgeOnPlacement, TheBubbleSitsOnTheSavedScreen) {
  // Saved: the primary screen, placed as a window there, although an Edge is connected.
  KioskPage page(ScreenList{primary_1080(), edge_at(1920)}, test::screen_prefs(kDisplay1, "1920x1080@1"));
  const Ops ops = page.navigate("orvex-home:anything");
  EXPECT_NE(std::find(ops.begin(), ops.end(), "move 918,8"), ops.end());
}

TEST(BridgeOnPlacement, PhonePlacementHasNoBubble) {
  KioskPage page(ScreenList{primary_1080(), edge_at(1920)}, test::mode_prefs(PlacementMode::kPhone));
  EXPECT_EQ(page.navigate("orvex-home:"), Ops{});
  EXPECT_FALSE(page.world.state.collapsed_to_bubble.load());
}

TEST(BridgeOnPlacement, FullscreenToggleTwiceOnAnOrdinaryScreenComesBack) {
  KioskPage page(ScreenList{primary_1080()}, test::mode_prefs(PlacementMode::kAuto, false));
  ASSERT_FALSE(page.world.kiosk->state().fullscreen);
  page.navigate("orvex-fullscreen:toggle");
  EXPECT_TRUE(page.world.kiosk->state().fullscreen);
  EXPECT_EQ(page.world.file(), "auto - - full");
  page.navigate("orvex-fullscreen:toggle");
  EXPECT_FALSE(page.world.kiosk->state().fullscreen);
  EXPECT_EQ(page.world.file(), "auto - - windowed");
}

TEST(BridgeOnPlacement, FullscreenToggleOnTheEdgeChangesNothing) {
  KioskPage page(ScreenList{primary_1080(), edge_at(1920)});
  EXPECT_EQ(page.navigate("orvex-fullscreen:toggle"), Ops{});
  EXPECT_EQ(page.world.file(), "none");
  EXPECT_TRUE(page.world.kiosk->state().fullscreen);
}

TEST(BridgeOnPlacement, DisplayCommandsChangeTheSettingsFile) {
  KioskPage page(ScreenList{primary_1080(), edge_at(1920)});
  // An id of 257 bytes does nothing, not even the full-screen value.
  page.navigate("orvex-display:screen?id=" + std::string(257, 'x') + "&fullscreen=1");
  EXPECT_EQ(page.world.file(), "none");

  // With a correct id and fullscreen=0, off is stored with the choice.
  page.navigate("orvex-display:screen?id=%5C%5C.%5CDISPLAY1&fullscreen=0");
  EXPECT_EQ(page.world.file(), "screen " + kDisplay1 + " 1920x1080@1 windowed");
  EXPECT_EQ(page.world.kiosk->current_screen()->name, kDisplay1);
  EXPECT_FALSE(page.world.kiosk->state().fullscreen);

  // An unknown id still stores the full-screen value.
  page.navigate("orvex-display:screen?id=nowhere&fullscreen=1");
  EXPECT_EQ(page.world.file(), "screen " + kDisplay1 + " 1920x1080@1 full");

  page.navigate("orvex-display:phone?now=1");
  EXPECT_EQ(page.world.file(), "phone " + kDisplay1 + " 1920x1080@1 full");
  EXPECT_EQ(page.world.kiosk->state().visible, false);

  page.navigate("orvex-display:auto");
  EXPECT_EQ(page.world.file(), "auto " + kDisplay1 + " 1920x1080@1 full");
  EXPECT_TRUE(page.world.kiosk->state().visible);
  EXPECT_EQ(page.world.kiosk->current_screen()->name, kDisplay2);
}

TEST(BridgeOnPlacement, DisplayNoticesReachThePageThroughTheDisplayScript) {
  test::KioskWorld world(ScreenList{primary_1080()});
  world.start_kiosk();
  const nlohmann::json payload = world.placement.display_notice_payload();
  evaluate_in_kiosk(world.shell, display_script(payload));
  EXPECT_EQ(world.kiosk->evaluated_scripts(), (std::vector<std::string>{display_script(payload)}));
  world.shell.destroy("main");
  evaluate_in_kiosk(world.shell, login_event_script());  // no kiosk: nothing, no failure
}

}  // namespace
}  // namespace orvex
