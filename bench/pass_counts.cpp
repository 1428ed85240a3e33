// Runs one kind of per-pass work a given number of times, for instruction
// counts under callgrind: the count of a run of N steps minus that of a run
// of 0 steps, divided by N, is what one step costs (set-up cancels out).
// Usage: bench_pass_counts <work> <steps>; bench/pass_counts.sh runs them all.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "bench/per_pass_work.h"

namespace {

using orvex::bench::GuardWork;
using orvex::bench::LogLineWork;
using orvex::bench::NavigationWork;
using orvex::bench::PrefsWork;
using orvex::bench::WatchdogWork;

template <typename Work, typename... Args>
std::function<void(long)> runs(Args... args) {
  return [=](long steps) {
    Work work(args...);
    for (long i = 0; i < steps; ++i) work.step();
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, std::function<void(long)>> work = {
      {"log-line-16", runs<LogLineWork>(std::size_t{16})},
      {"log-line-4096", runs<LogLineWork>(std::size_t{4096})},
      {"prefs-load", runs<PrefsWork>(PrefsWork::Kind::kLoad)},
      {"prefs-save", runs<PrefsWork>(PrefsWork::Kind::kSave)},
      {"prefs-update", runs<PrefsWork>(PrefsWork::Kind::kUpdate)},
      {"cursor-guard-pass", runs<GuardWork>(false, 0)},
      {"focus-guard-pass-0", runs<GuardWork>(true, 0)},
      {"focus-guard-pass-64", runs<GuardWork>(true, 64)},
      {"watchdog-pass-auto-1", runs<WatchdogWork>(1, orvex::PlacementMode::kAuto)},
      {"watchdog-pass-auto-4", runs<WatchdogWork>(4, orvex::PlacementMode::kAuto)},
      {"watchdog-pass-auto-16", runs<WatchdogWork>(16, orvex::PlacementMode::kAuto)},
      {"watchdog-pass-screen-1", runs<WatchdogWork>(1, orvex::PlacementMode::kScreen)},
      {"watchdog-pass-screen-16", runs<WatchdogWork>(16, orvex::PlacementMode::kScreen)},
      {"navigation-loopback", runs<NavigationWork>(orvex::bench::navigation_cases()[0].second)},
      {"navigation-command", runs<NavigationWork>(orvex::bench::navigation_cases()[1].second)},
      {"navigation-hand-off", runs<NavigationWork>(orvex::bench::navigation_cases()[3].second)},
  };
  if (argc != 3 || !work.contains(argv[1])) {
    std::fprintf(stderr, "usage: %s <work> <steps>; work is one of:\n", argv[0]);
    for (const auto& [name, _] : work) std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
  }
  work.at(argv[1])(std::strtol(argv[2], nullptr, 10));
  return 0;
}
