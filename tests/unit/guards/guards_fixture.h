// A simulated desk for the guard tests: a main screen and an Edge-shaped
// touch screen to its right, the kiosk window full screen on the Edge, a real
// settings file in a temporary folder, and a game on the main screen.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"
#include "core/threads/spawner.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"

namespace orvex::test {

// A clock whose sleeps are recorded and may act on the world, so that a
// guard's thread loop can run on the test's own thread.
class ScriptedClock final : public Clock {
 public:
  FileTime now() override { return now_; }
  void sleep_for(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    now_ += static_cast<FileTime>(duration.count()) * 10'000;
    if (on_sleep) on_sleep(sleeps.size());
  }
  // A wait for the bell counts as a sleep of its limit; one that a ring ended
  // (before or during it) is counted in rung_waits too.
  void wait_for_ring(Doorbell& bell, std::uint64_t seen, std::chrono::milliseconds limit) override {
    sleeps.push_back(limit);
    now_ += static_cast<FileTime>(limit.count()) * 10'000;
    if (on_sleep) on_sleep(sleeps.size());
    if (bell.rings() != seen) ++rung_waits;
  }
  std::vector<std::chrono::milliseconds> sleeps;
  std::size_t rung_waits = 0;
  std::function<void(std::size_t sleeps_so_far)> on_sleep;

 private:
  FileTime now_ = sim::filetime_from_utc(2026, 3, 1, 9);
};

// A spawner that keeps the bodies instead of running them, so a test can see
// what happened before the thread would have started.
class HeldSpawner final : public Spawner {
 public:
  using Spawner::Spawner;
  std::vector<std::function<void()>> held;

 protected:
  bool start_thread(std::function<void()> task) override {
    held.push_back(std::move(task));
    return true;
  }
};

// A spawner whose threads cannot be created.
class RefusingSpawner final : public Spawner {
 public:
  using Spawner::Spawner;

 protected:
  bool start_thread(std::function<void()>) override { return false; }
};

class GuardsFixture : public ::testing::Test {
 protected:
  static constexpr Rect kKioskRect{1920, 0, 4480, 720};

  GuardsFixture() {
    screens_.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0),
                                    sim::make_screen("\\\\.\\DISPLAY2", 2560, 720, 1920, 0)});
    WindowOptions options;
    options.label = "main";
    options.title = "Orvex";
    options.on_focus_changed = [this](bool focused) {
      if (on_kiosk_focus) on_kiosk_focus(focused);
    };
    shell_.create_window(options);
    kiosk_ = shell_.sim_window("main");
    kiosk_->move_by_world(kKioskRect.left, kKioskRect.top);
    kiosk_->resize_by_world(2560, 720);
    kiosk_handle_ = *kiosk_->native_handle();
    state_.kiosk_handle.store(kiosk_handle_);
    game_ = desktop_.add_foreign_window(Rect{0, 0, 1920, 1080});
    desktop_.bring_to_front(game_);
    trace_.clear();
  }

  std::uint32_t style_of(NativeHandle window) { return desktop_.ex_style(window).value_or(0xFFFFFFFF); }
  bool no_activate(NativeHandle window) { return (style_of(window) & kExStyleNoActivate) != 0; }
  std::size_t style_writes() {
    std::size_t count = 0;
    for (const auto& entry : trace_.entries_of("desktop")) {
      if (entry.rfind("set ex style", 0) == 0) ++count;
    }
    return count;
  }
  void write_prefs(const std::function<void(DisplayPrefs&)>& change) {
    DisplayPrefs prefs;
    change(prefs);
    ASSERT_TRUE(prefs_.save(prefs));
  }

  TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_{env_, dir_.path()};
  posix::PosixFiles files_;
  PrefsStore prefs_{folders_, files_};
  sim::SimTrace trace_;
  sim::SimScreens screens_;
  sim::SimWindowShell shell_{trace_, screens_};
  sim::SimDesktop desktop_{trace_, shell_};
  sim::SimClock sim_clock_{sim::filetime_from_utc(2026, 3, 1, 9)};
  sim::SimThreadNames thread_names_;
  ShellState state_;
  RecordingLog log_;
  std::function<void(bool)> on_kiosk_focus;
  std::shared_ptr<sim::SimWindow> kiosk_;
  NativeHandle kiosk_handle_ = 0;
  NativeHandle game_ = 0;
};

}  // namespace orvex::test
