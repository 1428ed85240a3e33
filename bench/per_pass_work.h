// The per-pass work the shell does again and again, each set up once on the
// simulated platform (real files in a temporary folder) and then run by
// step(): shared by the Google Benchmark suite and the instruction counts
// taken under callgrind.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/bridge/command_threads.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/bridge/shell_commands.h"
#include "core/guards/cursor_guard.h"
#include "core/guards/focus_guard.h"
#include "core/log/crash_log.h"
#include "core/placement/kiosk_placement.h"
#include "core/ports/opener.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"
#include "core/threads/spawner.h"
#include "core/watchdog/display_watchdog.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_window_shell.h"

namespace orvex::bench {

class NullLog final : public LogSink {
 public:
  void log_line(std::string_view, std::string_view) noexcept override {}
};

// A temporary folder of its own, removed at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("orvex-" + name + "-bench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// One crash-log line of a given message length, appended to a real file that
// rotates at 64 KiB as the shell's does.
class LogLineWork {
 public:
  explicit LogLineWork(std::size_t message_bytes) : message_(message_bytes, 'm') {
    env_.set("APPDATA", scratch_.path());
  }
  void step() { log_.log_line("display", message_); }

 private:
  ScratchFolder scratch_{"log"};
  sim::SimEnv env_;
  sim::SimFolders folders_{env_, scratch_.path()};
  posix::PosixFiles files_;
  sim::SimClock clock_{sim::filetime_from_utc(2026, 3, 1)};
  CrashLog log_{folders_, files_, clock_};
  std::string message_;
};

// display.json: a load, a save, or a locked load-change-save.
class PrefsWork {
 public:
  enum class Kind { kLoad, kSave, kUpdate };
  explicit PrefsWork(Kind kind) : kind_(kind) {
    prefs_.monitor = R"(\\.\DISPLAY2)";
    prefs_.monitor_fingerprint = "2560x720@1";
    prefs_.placement = PlacementMode::kScreen;
    store_.save(prefs_);
  }
  void step() {
    switch (kind_) {
      case Kind::kLoad:
        sink_ ^= store_.load().fullscreen;
        break;
      case Kind::kSave:
        prefs_.fullscreen = !prefs_.fullscreen;
        store_.save(prefs_);
        break;
      case Kind::kUpdate:
        store_.update_prefs([](DisplayPrefs& p) { p.cursor_guard = !p.cursor_guard; });
        break;
    }
  }
  bool sink() const { return sink_; }

 private:
  Kind kind_;
  ScratchFolder scratch_{"prefs"};
  sim::SimEnv env_;
  sim::SimFolders folders_{env_, scratch_.path()};
  posix::PosixFiles files_;
  PrefsStore store_{folders_, files_};
  DisplayPrefs prefs_;
  bool sink_ = false;
};

// The simulated machine a pass runs on: settings in a scratch folder, the
// screens, the window shell and the desktop.
struct SimMachine {
  explicit SimMachine(const std::string& name) : scratch(name) {}

  ScratchFolder scratch;
  sim::SimEnv env;
  sim::SimFolders folders{env, scratch.path()};
  posix::PosixFiles files;
  PrefsStore store{folders, files};
  sim::SimTrace trace;
  sim::SimScreens screens;
  sim::SimWindowShell shell{trace, screens};
  sim::SimDesktop desktop{trace, shell};
  ShellState state;
  NullLog log;
};

// The cursor and focus guards' passes with the kiosk on the second screen of
// two and `children` child windows under it (the focus guard restyles them
// every eighth pass).
class GuardWork {
 public:
  GuardWork(bool focus, int children) : focus_(focus) {
    m_.screens.set_screens(ScreenList{sim::make_screen(R"(\\.\DISPLAY1)", 1920, 1080, 0, 0),
                                      sim::make_screen(R"(\\.\DISPLAY2)", 2560, 720, 1920, 0)});
    WindowOptions options;
    options.label = "main";
    options.position = LogicalPosition{1920, 0};
    options.inner_size = LogicalSize{2560, 720};
    kiosk_ = m_.shell.create_window(options).window;
    m_.state.kiosk_handle = kiosk_->native_handle().value_or(0);
    for (int i = 0; i < children; ++i) m_.desktop.add_child_window(m_.state.kiosk_handle.load());
    m_.desktop.move_pointer(PhysicalPosition{100, 100});
    focus_guard_.game_state(true);
  }
  void step() {
    if (focus_) {
      sink_ ^= static_cast<int>(focus_guard_.pass());
    } else {
      sink_ ^= static_cast<int>(cursor_guard_.pass());
    }
  }
  int sink() const { return sink_; }

 private:
  bool focus_;
  SimMachine m_{"guards"};
  std::shared_ptr<Window> kiosk_;
  CursorGuard cursor_guard_{m_.state, m_.desktop, m_.store};
  FocusGuard focus_guard_{m_.state, m_.desktop, m_.shell, m_.store, m_.log};
  int sink_ = 0;
};

// One display-watchdog pass in the steady state (the kiosk on its screen,
// nothing to repair) with `screens` screens: the Edge first, ordinary screens
// in a row to its right.
class WatchdogWork {
 public:
  WatchdogWork(int screens, PlacementMode mode)
      : live_(DisplayChoice{R"(\\.\DISPLAY1)", "2560x720@1", false, mode}) {
    ScreenList list{sim::make_screen(R"(\\.\DISPLAY1)", 2560, 720, 0, 0)};
    for (int i = 1; i < screens; ++i) {
      list.push_back(
          sim::make_screen(R"(\\.\DISPLAY)" + std::to_string(i + 1), 1920, 1080, 2560 + (i - 1) * 1920, 0));
    }
    m_.screens.set_screens(list);
    WindowOptions options;
    options.label = "main";
    m_.shell.create_window(options);
    placement_.place_kiosk();
  }
  void step() {
    now_ += 3 * kFileTimeUnitsPerSecond;
    sink_ ^= watchdog_.pass(now_);
    m_.trace.clear();
  }
  bool sink() const { return sink_; }

 private:
  SimMachine m_{"watchdog"};
  LiveDisplayChoice live_;
  LastPlacementMessage last_message_;
  KioskPlacement placement_{{m_.shell, m_.screens, m_.store, live_, m_.state, m_.log, last_message_}, {}};
  FileTime now_ = sim::filetime_from_utc(2024, 3, 1);
  DisplayWatchdog watchdog_{placement_, m_.desktop, now_};
  bool sink_ = false;
};

// Commands that do nothing, so that only the decision and the dispatch count.
class NullCommands final : public ShellCommands {
 public:
  void open_search_overlay() override {}
  void open_login_window() override {}
  void restart_from_dashboard() override {}
  void go_home() override {}
  void return_home() override {}
  bool set_remote_desktop_switch(bool) override { return false; }
  void set_remote_desktop_hiding(bool) override {}
  void set_home_gesture(bool) override {}
  void enable_task() override {}
  void run_bootstrap() override {}
  void start_typing() override {}
  void end_typing() override {}
  void set_game_state(bool) override {}
  void start_update() override {}
  void restore_pointer() override {}
  void display_auto() override {}
  void display_phone(bool) override {}
  void display_screen(const std::string&, std::optional<bool>) override {}
  void display_fullscreen(bool) override {}
  void toggle_fullscreen() override {}
};

class NullOpener final : public Opener {
 public:
  bool open(const std::string&) override { return true; }
  bool reveal(const std::string&) override { return true; }
  bool launch(const std::string&, const std::vector<std::string>&) override { return true; }
};

// The kiosk's navigation decision for one address asked for by the
// dashboard, the command it carries (run inline for the UI-thread commands)
// included.
class NavigationWork {
 public:
  explicit NavigationWork(std::string url)
      : request_{std::move(url), false, "http://127.0.0.1:3030/", false, false} {}
  void step() { sink_ ^= static_cast<int>(navigation_.decide(request_)); }
  int sink() const { return sink_; }

 private:
  NavigationRequest request_;
  sim::SimThreadNames names_;
  Spawner spawner_{names_, Spawner::Mode::kJoinOnDestruction};
  NullCommands commands_;
  NullOpener opener_;
  NullLog log_;
  sim::SimClock clock_{0};
  CommandThreads threads_{spawner_, log_, clock_};
  std::atomic<std::uint16_t> backend_port_{3030};
  KioskNavigation navigation_{commands_,     threads_, opener_, BuiltinOrigin{"orvex", "localhost"},
                              backend_port_, nullptr};
  int sink_ = 0;
};

// Addresses the page navigates to, each on a different path of the decision.
inline const std::vector<std::pair<std::string, std::string>>& navigation_cases() {
  static const std::vector<std::pair<std::string, std::string>> cases = {
      {"loopback page", "http://127.0.0.1:3030/dashboard/overview?tab=2#top"},
      {"inline command", "orvex-fullscreen:toggle"},
      {"command with query", "orvex-focus:type-start?field=search"},
      {"hand-off", "https://www.example.com/some/where?q=1"},
      {"refused", "file:///C:/Windows/system.ini"},
  };
  return cases;
}

}  // namespace orvex::bench
