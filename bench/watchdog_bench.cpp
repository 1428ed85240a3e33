// Cost of one display-watchdog pass in the steady state (the kiosk on its
// screen, nothing to repair), with 1, 4 and 16 screens connected, in
// automatic and in screen placement.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/placement/kiosk_placement.h"
#include "core/watchdog/display_watchdog.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_window_shell.h"

namespace orvex {
namespace {

class NullLog final : public LogSink {
 public:
  void log_line(std::string_view, std::string_view) noexcept override {}
};

// The Edge at the origin (so it is the primary) and ordinary screens in a row
// to its right.
ScreenList row_of_screens(int count) {
  ScreenList screens{sim::make_screen(R"(\\.\DISPLAY1)", 2560, 720, 0, 0)};
  for (int i = 1; i < count; ++i) {
    screens.push_back(
        sim::make_screen(R"(\\.\DISPLAY)" + std::to_string(i + 1), 1920, 1080, 2560 + (i - 1) * 1920, 0));
  }
  return screens;
}

void pass_on_its_screen(benchmark::State& bench_state, PlacementMode mode) {
  const auto root =
      std::filesystem::temp_directory_path() / ("orvex-watchdog-bench-" + std::to_string(::getpid()));
  sim::SimEnv env;
  sim::SimFolders folders(env, root.string());
  posix::PosixFiles files;
  PrefsStore store(folders, files);
  sim::SimTrace trace;
  sim::SimScreens screens;
  screens.set_screens(row_of_screens(static_cast<int>(bench_state.range(0))));
  sim::SimWindowShell shell(trace, screens);
  sim::SimDesktop desktop(trace, shell);
  ShellState state;
  NullLog log;
  LiveDisplayChoice live(DisplayChoice{R"(\\.\DISPLAY1)", "2560x720@1", false, mode});
  LastPlacementMessage last_message;
  KioskPlacement placement({shell, screens, store, live, state, log, last_message}, {});
  WindowOptions options;
  options.label = "main";
  shell.create_window(options);
  placement.place_kiosk();

  FileTime now = sim::filetime_from_utc(2024, 3, 1);
  DisplayWatchdog watchdog(placement, desktop, now);
  for (auto _ : bench_state) {
    now += 3 * kFileTimeUnitsPerSecond;
    benchmark::DoNotOptimize(watchdog.pass(now));
  }
  trace.clear();
  std::filesystem::remove_all(root);
}

void BM_WatchdogPassAuto(benchmark::State& state) {
  pass_on_its_screen(state, PlacementMode::kAuto);
}
void BM_WatchdogPassScreen(benchmark::State& state) {
  pass_on_its_screen(state, PlacementMode::kScreen);
}

BENCHMARK(BM_WatchdogPassAuto)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_WatchdogPassScreen)->Arg(1)->Arg(4)->Arg(16);

}  // namespace
}  // namespace orvex
