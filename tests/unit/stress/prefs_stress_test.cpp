// Page commands, tray switches and watchdog passes all change display.json at
// once, each on its own thread and each through its real code path, for
// thousands of rounds. Every field has one writer, so whatever the
// interleaving, the file must end with each writer's last value: a
// load-modify-save outside the one lock would bring an older value back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/bridge/command_threads.h"
#include "core/bridge/home_bubble.h"
#include "core/bridge/kiosk_commands.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/bridge/kiosk_placement_operations.h"
#include "core/guards/cursor_guard.h"
#include "core/guards/edge_swipe.h"
#include "core/guards/focus_guard.h"
#include "core/log/crash_log.h"
#include "core/ports/opener.h"
#include "core/threads/spawner.h"
#include "core/tray/tray_actions.h"
#include "core/tray/tray_menu.h"
#include "core/tray/tray_menu_handler.h"
#include "core/watchdog/display_watchdog.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_tray.h"
#include "tests/support/dashboard_request.h"
#include "tests/support/kiosk_world.h"
#include "tests/support/watchdog_timeline.h"
#include "tests/unit/prefs/prefs_printers.h"

namespace orvex::test {
namespace {

// Rounds per writer. Each round is a locked load-modify-save of the real
// file (written durably and renamed), so this is the bulk of the test's time.
constexpr int kRounds = 2000;

// The race is about the lock, not the disk: where a memory-backed folder
// exists the files live there, so that thousands of synced saves take
// seconds rather than a minute. Restores TMPDIR afterwards.
class MemoryBackedTemp {
 public:
  MemoryBackedTemp() {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  }
  ~MemoryBackedTemp() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

class NoOpener final : public Opener {
 public:
  bool open(const std::string&) override { return true; }
  bool reveal(const std::string&) override { return true; }
  bool launch(const std::string&, const std::vector<std::string>&) override { return true; }
};

// The tray's operations as the application wires them: the guard switches
// go to the guards themselves; the rest is not clicked here.
class GuardTrayActions final : public TrayActions {
 public:
  GuardTrayActions(CursorGuard& cursor, FocusGuard& focus) : cursor_(cursor), focus_(focus) {}
  void show_by_hand() override {}
  void set_placement_mode(PlacementMode, bool) override {}
  void set_full_screen(bool) override {}
  void choose_screen(const std::string&) override {}
  void set_cursor_guard(bool on) override { cursor_.switch_from_tray(on); }
  void set_focus_guard(bool on) override { focus_.switch_from_tray(on); }

 private:
  CursorGuard& cursor_;
  FocusGuard& focus_;
};

TEST(PrefsStress, PageTrayAndWatchdogWritersNeverLoseAField) {
  // The Edge is saved by name and shape; the watchdog thread renumbers it
  // every round so each pass re-points the saved name.
  DisplayPrefs before = screen_prefs(kDisplay2, "2560x720@1");
  MemoryBackedTemp memory_backed;
  KioskWorld world({primary_1080(), edge_at(1920)}, before);
  world.start_kiosk();

  // The page's side: the kiosk's navigation decision and its commands.
  sim::SimThreadNames names;
  Spawner page_spawner(names, Spawner::Mode::kJoinOnDestruction);
  sim::SimClock side_clock(kTimelineStart);
  sim::SimTrace process_trace;
  sim::SimProcesses processes(process_trace, side_clock);
  EdgeSwipe edge_swipe(world.store, processes, world.env);
  KioskPlacementOperations placement_operations(world.placement);
  HomeBubble bubble(world.state, world.shell, world.desktop, placement_operations);
  KioskCommands::Operations operations;
  operations.set_home_gesture = [&edge_swipe](bool on) { edge_swipe.home_gesture_switch(on); };
  KioskCommands commands(world.state, world.shell, world.log, world.store, placement_operations, bubble,
                         operations);
  NoOpener opener;
  CommandThreads page_threads(page_spawner, world.log, side_clock);
  std::atomic<std::uint16_t> backend_port{test::kDashboardPort};
  KioskNavigation navigation(commands, page_threads, opener, world.shell.builtin_origin(), backend_port,
                             nullptr);

  // The tray's side, built as start-up builds it.
  CursorGuard cursor_guard(world.state, world.desktop, world.store);
  FocusGuard focus_guard(world.state, world.desktop, world.shell, world.store, world.log);
  GuardTrayActions tray_actions(cursor_guard, focus_guard);
  CrashLog crash_log(world.folders, world.files, side_clock);
  sim::SimTray tray(process_trace);
  TrayMenuInputs inputs;
  inputs.prefs = world.store.load();
  inputs.screens = world.screens.list().value_or(ScreenList{});
  inputs.primary = primary_1080();
  inputs.hybrid_graphics = true;
  const TrayMenu menu = build_tray_menu(inputs);
  TrayMenuHandler tray_handler(
      TrayContext{world.state, world.store, world.shell, opener, world.log, crash_log, tray_actions}, tray,
      menu);

  DisplayWatchdog watchdog(world.placement, world.desktop, kTimelineStart);

  std::atomic<int> refused{0};
  std::thread page([&] {
    for (int i = 0; i < kRounds; ++i) {
      const bool on = i % 2 == 0;
      for (const char* url : {on ? "orvex-home:rdp-on" : "orvex-home:rdp-off",
                              on ? "orvex-home:gesture-off" : "orvex-home:gesture-on"}) {
        if (navigation.decide(test::dashboard_asks(url)) == NavigationDecision::kRefuse) refused.fetch_add(1);
      }
      // The commands' own threads finish before the next click, as a person
      // cannot click twice within one save.
      page_spawner.join_all();
    }
  });
  std::thread tray_clicks([&] {
    for (int i = 0; i < kRounds; ++i) {
      for (std::string_view id : {tray_id::kCursorGuard, tray_id::kFocusGuard, tray_id::kGpuPin})
        tray_handler.on_menu_event(std::string(id));
    }
  });
  std::string edge_name = kDisplay2;
  std::thread watchdog_passes([&] {
    for (int i = 1; i <= kRounds; ++i) {
      edge_name = i % 2 == 1 ? kDisplay3 : kDisplay2;
      world.screens.set_screens(ScreenList{primary_1080(), edge_at(1920, 0, edge_name)});
      watchdog.pass(at_seconds(3 * i));
    }
  });
  page.join();
  tray_clicks.join();
  watchdog_passes.join();

  EXPECT_EQ(refused.load(), 2 * kRounds) << "command URLs never load as pages";
  DisplayPrefs expected = before;
  expected.hide_on_rdp = (kRounds - 1) % 2 == 0;
  expected.swipe_home = !((kRounds - 1) % 2 == 0);
  // Each tray switch was flipped kRounds times from its mark at start-up.
  expected.cursor_guard = kRounds % 2 == 0 ? before.cursor_guard : !before.cursor_guard;
  expected.focus_guard = kRounds % 2 == 0 ? before.focus_guard : !before.focus_guard;
  expected.gpu_pin = kRounds % 2 == 0 ? before.gpu_pin : !before.gpu_pin;
  expected.monitor = edge_name;
  EXPECT_EQ(world.store.load(), expected) << world.file_text();
  EXPECT_EQ(world.state.hide_on_rdp_on.load(), expected.hide_on_rdp);
  EXPECT_EQ(tray_handler.check_mark(tray_id::kCursorGuard), expected.cursor_guard);
  EXPECT_EQ(world.live.get(), DisplayChoice::from_prefs(expected));
}

}  // namespace
}  // namespace orvex::test
