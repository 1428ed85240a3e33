// A simulated world around the kiosk for placement and watchdog tests: real
// settings file in a temporary folder, simulated screens, window shell and
// desktop sharing one trace, the process state, a recording log, and the
// placement wired to hooks that record what they were asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/placement/kiosk_placement.h"
#include "core/placement/last_placement_message.h"
#include "core/placement/live_display_choice.h"
#include "core/prefs/prefs_store.h"
#include "core/state/shell_state.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"

namespace orvex::test {

// Device names as the system reports them.
inline const std::string kDisplay1 = R"(\\.\DISPLAY1)";
inline const std::string kDisplay2 = R"(\\.\DISPLAY2)";
inline const std::string kDisplay3 = R"(\\.\DISPLAY3)";

// A 1920 x 1080 primary screen with a 40-pixel taskbar, and an Edge right of it.
ScreenInfo primary_1080(std::string name = kDisplay1);
ScreenInfo edge_at(std::int32_t x, std::int32_t y = 0, std::string name = kDisplay2);

DisplayPrefs screen_prefs(const std::string& monitor, const std::string& fingerprint,
                          bool fullscreen = false);
DisplayPrefs mode_prefs(PlacementMode mode, bool fullscreen = false);

class KioskWorld {
 public:
  // `prefs`: written to display.json before anything starts (nothing: no file).
  explicit KioskWorld(ScreenList screens, std::optional<DisplayPrefs> prefs = std::nullopt);

  // Creates the kiosk window ("main", visible, 1280 x 720 at the primary
  // screen), publishes the choice from the file and places it once, then
  // clears the trace and the log.
  void start_kiosk(bool visible = true);

  // Trace entries since the last clear: "window main: " is left out of the
  // kiosk's operations and its handle reads "kiosk".
  std::vector<std::string> ops() const;
  // What display.json says now: "<placement> <monitor|-> <fingerprint|->
  // <full|windowed>", or "none" when there is no file.
  std::string file();
  std::string file_text();
  std::string display_json_path() const;
  void clear();

  int sign_in_syncs() const;
  std::vector<nlohmann::json> notices() const;
  void set_chosen_gpu_flag(std::optional<std::string_view> flag);

  TempDir dir;
  sim::SimEnv env;
  sim::SimFolders folders{env, dir.path()};
  posix::PosixFiles files;
  PrefsStore store{folders, files};
  sim::SimTrace trace;
  sim::SimScreens screens;
  sim::SimWindowShell shell{trace, screens};
  sim::SimDesktop desktop{trace, shell};
  ShellState state;
  RecordingLog log;
  LiveDisplayChoice live;
  LastPlacementMessage last_message;
  KioskPlacement placement;
  std::shared_ptr<sim::SimWindow> kiosk;

 private:
  mutable std::mutex mutex_;
  int sign_in_syncs_ = 0;
  std::vector<nlohmann::json> notices_;
  std::optional<std::string_view> gpu_flag_;
};

// One line per notice in the trace: "notice active=<id|null>[ missing][ gpu]".
std::string notice_line(const nlohmann::json& payload);

}  // namespace orvex::test
