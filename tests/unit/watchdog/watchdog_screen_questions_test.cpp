// What a watchdog pass asks about the screens: each question at most once,
// the placement and the display notice it runs included, and one layout for
// the whole pass even when the screens change in the middle of it.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/gpu/render_gpu.h"
#include "core/watchdog/display_watchdog.h"
#include "tests/support/counting_screens.h"
#include "tests/support/kiosk_world.h"
#include "tests/support/watchdog_timeline.h"

namespace orvex::test {
namespace {

const std::string kDisplay4 = R"(\\.\DISPLAY4)";

bool said(const KioskWorld& world, const std::string& sign) {
  const auto ops = world.ops();
  const auto lines = world.log.lines();
  return std::find(ops.begin(), ops.end(), sign) != ops.end() ||
         std::find(lines.begin(), lines.end(), sign) != lines.end();
}

struct QuestionsCase {
  std::string what;
  ScreenList screens;
  std::optional<DisplayPrefs> prefs;
  // Before the kiosk is placed at start, and before the second pass.
  std::function<void(KioskWorld&)> before_start;
  std::function<void(KioskWorld&)> before_second;
  // An operation or log line of the second pass that shows it took the path
  // meant (nothing: the second pass does nothing at all).
  std::string sign;
  // The display notice compares the render GPU with the adapters.
  bool gpu_pinned = false;
};

TEST(WatchdogScreenQuestions, APassAsksEachQuestionAtMostOnce) {
  const ScreenList two_edges{primary_1080(), edge_at(1920), edge_at(4480, 0, kDisplay3)};
  const ScreenList edge_beside{primary_1080(), edge_at(1920)};
  const auto connect_fourth = [](KioskWorld& w) {
    w.screens.plug(sim::make_screen(kDisplay4, 1920, 1080, -1920, 0));
  };
  const std::vector<QuestionsCase> cases{
      {.what = "automatic placement at rest, two Edges to choose from", .screens = two_edges},
      {.what = "automatic placement: a screen is connected, the page told, the Edge filled again",
       .screens = two_edges,
       .before_second = connect_fourth,
       .sign = R"(notice active=\\.\DISPLAY2)",
       .gpu_pinned = true},
      {.what = "automatic placement: the screens can be read again",
       .screens = {},
       .before_start = [](KioskWorld& w) { w.screens.set_screens(std::nullopt); },
       .before_second = [two_edges](KioskWorld& w) { w.screens.set_screens(two_edges); },
       .sign = "display the screens can be read again: showing the window",
       .gpu_pinned = true},
      {.what = "automatic placement: a remote session ends, the kiosk is placed again",
       .screens = two_edges,
       .before_start =
           [](KioskWorld& w) {
             w.state.hide_on_rdp_on = true;
             w.desktop.set_remote_session(true);
           },
       .before_second = [](KioskWorld& w) { w.desktop.set_remote_session(false); },
       .sign = "show"},
      {.what = "Screen mode at rest", .screens = edge_beside, .prefs = screen_prefs(kDisplay2, "2560x720@1")},
      {.what = "Screen mode: a window dragged away is placed again when a screen is connected",
       .screens = edge_beside,
       .prefs = screen_prefs(kDisplay1, "1920x1080@1"),
       .before_second =
           [connect_fourth](KioskWorld& w) {
             w.kiosk->move_by_world(2200, 100);
             connect_fourth(w);
           },
       .sign = "center",
       .gpu_pinned = true},
      {.what = "Screen mode: the chosen screen goes",
       .screens = edge_beside,
       .prefs = screen_prefs(kDisplay2, "2560x720@1"),
       .before_second = [](KioskWorld& w) { w.screens.unplug(kDisplay2); },
       .sign = "hide",
       .gpu_pinned = true},
      {.what = "Screen mode: the chosen screen comes back",
       .screens = {primary_1080()},
       .prefs = screen_prefs(kDisplay2, "2560x720@1"),
       .before_second = [](KioskWorld& w) { w.screens.plug(edge_at(1920)); },
       .sign = "display the chosen screen is connected again: showing the window on it",
       .gpu_pinned = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KioskWorld world(c.screens, c.prefs);
    if (c.before_start) c.before_start(world);
    world.state.gpu_pin_at_start = c.gpu_pinned;
    if (c.gpu_pinned) world.set_chosen_gpu_flag(kHighPerformanceGpuFlag);
    world.start_kiosk();
    CountingScreens counting(world.screens);
    const KioskPlacement counted = world.placement.reading(counting);
    DisplayWatchdog watchdog(counted, world.desktop, kTimelineStart);
    for (const int pass : {1, 2}) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      world.clear();
      if (pass == 2 && c.before_second) c.before_second(world);
      ASSERT_TRUE(watchdog.pass(at_seconds(3.0 * pass)));
      const auto asked = counting.take();
      EXPECT_LE(asked.lists, 1) << asked;
      EXPECT_LE(asked.primaries, 1) << asked;
      EXPECT_LE(asked.adapters, 1) << asked;
    }
    if (c.sign.empty()) {
      EXPECT_EQ(world.ops(), std::vector<std::string>{});
      EXPECT_EQ(world.log.lines(), std::vector<std::string>{});
    } else {
      EXPECT_TRUE(said(world, c.sign))
          << testing::PrintToString(world.ops()) << testing::PrintToString(world.log.lines());
    }
  }
}

// The chosen Edge comes back right after the pass first read the list: the
// pass finishes on the layout it read (still waiting, nothing said), and the
// next pass sees the new layout: the page told, the kiosk shown on the Edge.
TEST(WatchdogScreenQuestions, ALayoutChangeInTheMiddleOfAPassWaitsForTheNextPass) {
  KioskWorld world({primary_1080()}, screen_prefs(kDisplay2, "2560x720@1"));
  world.start_kiosk();
  ASSERT_FALSE(world.kiosk->state().visible);
  CountingScreens counting(world.screens);
  const KioskPlacement counted = world.placement.reading(counting);
  DisplayWatchdog watchdog(counted, world.desktop, kTimelineStart);
  ASSERT_TRUE(watchdog.pass(at_seconds(3)));
  world.clear();

  counting.after_answer = [&] {
    world.screens.plug(edge_at(1920));
    counting.after_answer = nullptr;
  };
  ASSERT_TRUE(watchdog.pass(at_seconds(6)));
  EXPECT_EQ(world.ops(), std::vector<std::string>{});
  EXPECT_EQ(world.log.lines(), std::vector<std::string>{});
  EXPECT_FALSE(world.kiosk->state().visible);

  ASSERT_TRUE(watchdog.pass(at_seconds(9)));
  EXPECT_EQ(world.log.lines(), std::vector<std::string>{
                                   "display the chosen screen is connected again: showing the window on it"});
  EXPECT_EQ(
      world.ops(),
      joined({{R"(notice active=\\.\DISPLAY1)"}, edge_fill_ops(1920, 0), {R"(notice active=\\.\DISPLAY2)"}}));
  EXPECT_TRUE(world.kiosk->state().visible);
}

}  // namespace
}  // namespace orvex::test
