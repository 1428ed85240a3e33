// What the shell does again and again, measured for how it grows with the
// work: a crash-log line by message length, the settings file, the guards'
// passes by the number of the kiosk's child windows, and the navigation
// decision with its command dispatch. (Watchdog passes: watchdog_bench;
// signature checking: update_bench.)
#include <benchmark/benchmark.h>

#include "bench/per_pass_work.h"

namespace orvex::bench {
namespace {

void BM_LogLine(benchmark::State& state) {
  LogLineWork work(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) work.step();
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LogLine)->Arg(16)->Arg(256)->Arg(4096);

void prefs(benchmark::State& state, PrefsWork::Kind kind) {
  PrefsWork work(kind);
  for (auto _ : state) work.step();
  benchmark::DoNotOptimize(work.sink());
}
void BM_PrefsLoad(benchmark::State& state) {
  prefs(state, PrefsWork::Kind::kLoad);
}
void BM_PrefsSave(benchmark::State& state) {
  prefs(state, PrefsWork::Kind::kSave);
}
void BM_PrefsUpdate(benchmark::State& state) {
  prefs(state, PrefsWork::Kind::kUpdate);
}
BENCHMARK(BM_PrefsLoad);
BENCHMARK(BM_PrefsSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefsUpdate)->Unit(benchmark::kMicrosecond);

void BM_CursorGuardPass(benchmark::State& state) {
  GuardWork work(false, static_cast<int>(state.range(0)));
  for (auto _ : state) work.step();
  benchmark::DoNotOptimize(work.sink());
}
void BM_FocusGuardPass(benchmark::State& state) {
  GuardWork work(true, static_cast<int>(state.range(0)));
  for (auto _ : state) work.step();
  benchmark::DoNotOptimize(work.sink());
}
BENCHMARK(BM_CursorGuardPass)->Arg(0)->Arg(8)->Arg(64);
BENCHMARK(BM_FocusGuardPass)->Arg(0)->Arg(8)->Arg(64);

void BM_NavigationDecision(benchmark::State& state) {
  const auto& [name, url] = navigation_cases()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  NavigationWork work(url);
  for (auto _ : state) work.step();
  benchmark::DoNotOptimize(work.sink());
}
BENCHMARK(BM_NavigationDecision)->DenseRange(0, 4);

}  // namespace
}  // namespace orvex::bench
