// One simulated machine and launches of the whole shell on it, shared by the
// set-up and process tests.
#pragma once

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/shell_app.h"
#include "core/autostart/registry_sign_in_entry.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_net.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_tray.h"
#include "platform/sim/sim_window_shell.h"
#include "platform/sim/virtual_time.h"
#include "tests/support/temp_dir.h"

namespace orvex::test {

using sim::make_screen;

// Fixed starting instant for both the virtual time and the side clock, so every run sees the same
// clock readings.
inline const FileTime kStart = sim::filetime_from_utc(2026, 3, 1, 8, 0, 0);
// Per-user Run key path, used by tests that seed or read the sign-in entry in the simulated
// registry.
inline constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// One simulated machine and one launch of the shell on it.
class ShellWorld {
 public:
  ShellWorld() {
    // Pointing APPDATA into the temporary folder puts the crash log under dir, which is where
    // log_text reads it.
    env.set("APPDATA", dir.file("appdata"));
    env.set("SystemRoot", "C:\\Windows");
    folders.set_executable("C:\\Program Files\\Orvex\\orvex.exe");
    screens.set_screens(ScreenList{make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0),
                                   make_screen("\\\\.\\DISPLAY2", 2560, 720, 1920, 0)});
  }

  ~ShellWorld() {
    // The loops end in the pass after the kiosk has gone.
    shell.destroy("main");
    // Advancing the virtual clock lets those loops run the pass in which they find the kiosk gone;
    // this runs before any member is destroyed, so app still exists.
    time.advance_by(std::chrono::seconds(30));
  }

  ShellPlatform platform() {
    return ShellPlatform{env, folders, time, files,         shell,   screens, desktop, processes,
                         net, opener,  tray, sign_in_entry, spawner, log,     errors};
  }

  ShellApp& launch(std::vector<std::string> arguments = {}) {
    // The new ShellApp is built before any earlier one is released, and setup() runs at once with
    // its optional error text kept in setup_error.
    app = std::make_unique<ShellApp>(platform(), std::move(arguments));
    setup_error = app->setup();
    return *app;
  }

  void write_prefs(const std::string& json) {
    write_file(dir.file("roaming/com.lanterbrook.orvex/display.json"), json);
  }
  std::string log_text() const { return read_file(dir.file("appdata/com.lanterbrook.orvex/crash.log")); }
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(log_text());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.substr(line.find(" v4.11.13 ") + 10));
    return lines;
  }
  // Index of the first trace entry that starts with the text, or -1.
  long first(const std::string& prefix) const {
    const auto entries = trace.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // rfind from position 0 can only match at the start, so this is a starts-with test; for
      // entries {"a", "b x"} and prefix "b" the result is 1.
      if (entries[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    }
    return -1;
  }

  // Every call reports success without acting, so nothing outside the simulation is opened or
  // launched.
  class NoOpener final : public Opener {
   public:
    bool open(const std::string&) override { return true; }
    bool reveal(const std::string&) override { return true; }
    bool launch(const std::string&, const std::vector<std::string>&) override { return true; }
  };

  TempDir dir;
  sim::SimTrace trace;
  sim::SimEnv env;
  sim::SimFolders folders{env, dir.path()};
  sim::VirtualTime time{kStart};
  // A separate clock object from time, also starting at kStart, handed to processes and net.
  sim::SimClock side_clock{kStart};
  posix::PosixFiles files;
  sim::SimScreens screens;
  sim::SimWindowShell shell{trace, screens};
  sim::SimDesktop desktop{trace, shell};
  sim::SimProcesses processes{trace, side_clock};
  sim::SimNet net{trace, side_clock};
  sim::SimRegistry registry{trace};
  RegistrySignInEntry sign_in_entry{registry, folders};
  sim::SimTray tray{trace};
  sim::SimThreadNames names;
  sim::SimSpawner spawner{names, time};
  CrashLog log{folders, files, time};
  NoOpener opener;
  std::ostringstream errors;
  // Declared last, so it is destroyed first, before the simulated platform objects it was built
  // from.
  std::unique_ptr<ShellApp> app;
  std::optional<std::string> setup_error;
};

}  // namespace orvex::test
