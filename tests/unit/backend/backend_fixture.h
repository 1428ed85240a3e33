// A simulated machine for the backend tests: the kiosk window, Windows'
// programs under the system folder, loopback ports and a virtual clock, and a
// real resource folder in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/threads/spawner.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_net.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/support/temp_dir.h"

namespace orvex::test {

inline const std::string kSchtasks = "C:\\Windows\\System32\\schtasks.exe";
inline const std::string kPowerShell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

// ASCII and BMP text as UTF-16 little-endian with a byte-order mark.
inline std::string utf16le_with_bom(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

inline std::u16string widen_ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

class BackendFixture : public ::testing::Test {
 protected:
  BackendFixture() {
    screens_.set_screens(ScreenList{sim::make_screen("\\\\.\\DISPLAY1", 2560, 720, 0, 0)});
    WindowOptions options;
    options.label = "main";
    shell_.create_window(options);
    env_.set("SystemRoot", "C:\\Windows");
    trace_.clear();
  }

  std::vector<std::string> page_scripts() {
    auto kiosk = shell_.sim_window("main");
    return kiosk ? kiosk->evaluated_scripts() : std::vector<std::string>{};
  }
  double seconds_since(FileTime start, FileTime at) {
    return static_cast<double>(at - start) / static_cast<double>(kFileTimeUnitsPerSecond);
  }

  TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_{env_, dir_.path()};
  posix::PosixFiles files_;
  sim::SimTrace trace_;
  sim::SimScreens screens_;
  sim::SimWindowShell shell_{trace_, screens_};
  sim::SimClock clock_{sim::filetime_from_utc(2026, 3, 1, 7, 30)};
  sim::SimProcesses processes_{trace_, clock_};
  sim::SimNet net_{trace_, clock_};
  sim::SimThreadNames thread_names_;
  Spawner spawner_{thread_names_, Spawner::Mode::kJoinOnDestruction};
};

}  // namespace orvex::test
