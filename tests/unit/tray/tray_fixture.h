// A simulated world for the tray: real preference files in a temporary
// folder, simulated screens, windows and tray, and recorders for the
// operations that other parts of the shell carry out.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/log/crash_log.h"
#include "core/ports/opener.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"
#include "core/tray/tray_actions.h"
#include "core/tray/tray_setup.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_tray.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/support/temp_dir.h"

namespace orvex::test {

// Log lines go into the world's trace, so that their order against window
// and shell operations can be checked.
class TraceLog final : public LogSink {
 public:
  explicit TraceLog(sim::SimTrace& trace) : trace_(trace) {}
  void log_line(std::string_view tag, std::string_view message) noexcept override {
    trace_.record("log", std::string(tag) + " " + std::string(message));
  }

 private:
  sim::SimTrace& trace_;
};

class TraceOpener final : public Opener {
 public:
  explicit TraceOpener(sim::SimTrace& trace) : trace_(trace) {}
  bool open(const std::string& target) override {
    trace_.record("opener", "open " + target);
    return open_succeeds;
  }
  bool reveal(const std::string& file) override {
    trace_.record("opener", "reveal " + file);
    return true;
  }
  bool launch(const std::string& program, const std::vector<std::string>&) override {
    trace_.record("opener", "launch " + program);
    return true;
  }
  bool open_succeeds = true;

 private:
  sim::SimTrace& trace_;
};

// Records each call with what the shell state says at that moment.
class TraceTrayActions final : public TrayActions {
 public:
  explicit TraceTrayActions(sim::SimTrace& trace) : trace_(trace) {}
  void show_by_hand() override { trace_.record("actions", "show by hand"); }
  void set_placement_mode(PlacementMode mode, bool now) override {
    trace_.record("actions",
                  std::string("placement ") + std::string(placement_word(mode)) + (now ? " now" : " later"));
  }
  void set_full_screen(bool value) override {
    trace_.record("actions", std::string("full screen ") + (value ? "on" : "off"));
  }
  void choose_screen(const std::string& key) override { trace_.record("actions", "choose screen " + key); }
  void set_cursor_guard(bool on) override {
    trace_.record("actions", std::string("cursor guard ") + (on ? "on" : "off"));
  }
  void set_focus_guard(bool on) override {
    trace_.record("actions", std::string("focus guard ") + (on ? "on" : "off"));
  }

 private:
  sim::SimTrace& trace_;
};

class TrayWorld : public ::testing::Test {
 protected:
  TrayWorld() : folders_(env_, dir_.path()) { env_.set("APPDATA", dir_.file("appdata")); }

  TrayContext context() { return TrayContext{state_, prefs_, shell_, opener_, log_, crash_log_, actions_}; }

  // Saves the preferences, as an earlier run would have left them.
  void save_prefs(const DisplayPrefs& prefs) { ASSERT_TRUE(prefs_.save(prefs)); }

  // Builds the tray as start-up does; false when it could not be built.
  bool start() {
    handler_ = start_tray(tray_, screens_, context(), errors_);
    return handler_ != nullptr;
  }

  TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_;
  posix::PosixFiles files_;
  PrefsStore prefs_{folders_, files_};
  sim::SimClock clock_{sim::filetime_from_utc(2024, 5, 1, 12)};
  CrashLog crash_log_{folders_, files_, clock_};
  ShellState state_;
  sim::SimTrace trace_;
  sim::SimScreens screens_;
  sim::SimWindowShell shell_{trace_, screens_};
  sim::SimTray tray_{trace_};
  TraceLog log_{trace_};
  TraceOpener opener_{trace_};
  TraceTrayActions actions_{trace_};
  std::ostringstream errors_;
  std::shared_ptr<TrayMenuHandler> handler_;
};

}  // namespace orvex::test
