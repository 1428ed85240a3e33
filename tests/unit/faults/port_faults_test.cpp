// Faults of the platform that arrive while the shell runs: the screen list
// stops being readable, the kiosk window refuses every operation and answers
// no question. The watchdog keeps passing, the settings file keeps every
// field, and the shell picks up again once the platform behaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/placement/live_display_choice.h"
#include "core/watchdog/display_watchdog.h"
#include "tests/support/kiosk_world.h"
#include "tests/support/watchdog_timeline.h"

namespace orvex::test {
namespace {

DisplayPrefs saved_edge() {
  DisplayPrefs prefs = screen_prefs(kDisplay2, "2560x720@1", true);
  prefs.cursor_guard = false;
  prefs.hide_on_rdp = true;
  return prefs;
}

struct Fault {
  std::string name;
  std::function<void(KioskWorld&, bool on)> set;
};

TEST(PortFaults, TheWatchdogRidesOutAFaultAndPutsTheKioskBackAfterIt) {
  const std::vector<Fault> faults = {
      {"screen list unreadable",
       [](KioskWorld& w, bool on) {
         if (on) {
           w.screens.set_screens(std::nullopt);
         } else {
           w.screens.set_screens(ScreenList{primary_1080(), edge_at(1920)});
         }
       }},
      {"screen list empty",
       [](KioskWorld& w, bool on) {
         w.screens.set_screens(on ? ScreenList{} : ScreenList{primary_1080(), edge_at(1920)});
       }},
      {"window refuses every operation and query",
       [](KioskWorld& w, bool on) {
         w.kiosk->refuse_operations(on);
         w.kiosk->fail_queries(on);
       }},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    KioskWorld world({primary_1080(), edge_at(1920)}, saved_edge());
    world.start_kiosk();
    const std::string file_before = world.file_text();
    DisplayWatchdog watchdog(world.placement, world.desktop, kTimelineStart);
    int second = 3;
    ASSERT_TRUE(watchdog.pass(at_seconds(second)));

    // The kiosk is pushed off its screen and the fault begins: ten minutes of
    // passes, each of which must go on and change no setting.
    world.kiosk->move_by_world(0, 0);
    fault.set(world, true);
    for (; second <= 600; second += 3) {
      ASSERT_TRUE(watchdog.pass(at_seconds(second))) << "at " << second << " s";
    }
    EXPECT_EQ(world.file_text(), file_before);
    EXPECT_EQ(world.live.get(), DisplayChoice::from_prefs(saved_edge()));
    const auto during = world.kiosk->state();
    ASSERT_FALSE(during.visible && during.x == 1920) << "the fault kept the kiosk off its screen";

    // Once the fault is over, the kiosk is back on the Edge within the
    // slow repair's minute.
    fault.set(world, false);
    for (const int end = second + 66; second <= end; second += 3) {
      ASSERT_TRUE(watchdog.pass(at_seconds(second)));
    }
    EXPECT_EQ(world.kiosk->state().x, 1920);
    EXPECT_TRUE(world.kiosk->state().visible);
    EXPECT_EQ(world.file_text(), file_before);
  }
}

}  // namespace
}  // namespace orvex::test
