// The watchdog's per-pass pure work over screen lists of 1 to 64 screens:
// the layout signature, Find Edge and Match saved screen, each in its worst
// case (every screen examined).
#include <benchmark/benchmark.h>

#include <string>

#include "core/screens/edge.h"
#include "core/screens/layout_signature.h"
#include "core/screens/screen_match.h"

namespace orvex {
namespace {

ScreenInfo make_screen(std::string name, std::uint32_t width, std::uint32_t height, std::int32_t x) {
  ScreenInfo info;
  info.name = std::move(name);
  info.width = width;
  info.height = height;
  info.x = x;
  info.work_x = x;
  info.work_width = width;
  info.work_height = height;
  info.scale = 1.25;
  return info;
}

// n screens in a row, in reverse position order so the signature must sort.
ScreenList row_of_screens(std::int64_t count, std::uint32_t width, std::uint32_t height) {
  ScreenList screens;
  for (std::int64_t i = count - 1; i >= 0; --i) {
    screens.push_back(make_screen("\\\\.\\DISPLAY" + std::to_string(i + 1), width, height,
                                  static_cast<std::int32_t>(i) * static_cast<std::int32_t>(width)));
  }
  return screens;
}

void layout_signature_bench(benchmark::State& state) {
  const ScreenList screens = row_of_screens(state.range(0), 1920, 1080);
  const std::optional<ScreenList> list = screens;
  const std::optional<ScreenInfo> primary = screens.back();
  for (auto _ : state) benchmark::DoNotOptimize(layout_signature(list, primary));
  state.SetComplexityN(state.range(0));
}

// Every screen is a candidate and every output but the last is virtual.
void find_edge_bench(benchmark::State& state) {
  const ScreenList screens = row_of_screens(state.range(0), 2560, 720);
  AdapterList adapters;
  for (const auto& screen : screens) {
    DisplayAdapter output;
    output.description = "MttVDD";
    output.device_name = *screen.name;
    output.width = 2560;
    output.height = 720;
    output.is_virtual = true;
    adapters.push_back(output);
  }
  adapters.back().is_virtual = false;
  adapters.back().description = "NVIDIA GeForce RTX 4070";
  const auto read = [&adapters] { return std::optional<AdapterList>(adapters); };
  for (auto _ : state) benchmark::DoNotOptimize(find_edge(screens, read));
  state.SetComplexityN(state.range(0));
}

// The saved id is gone and only the last screen has the saved size.
void match_saved_screen_bench(benchmark::State& state) {
  ScreenList screens = row_of_screens(state.range(0), 1920, 1080);
  screens.back().width = 2560;
  screens.back().height = 720;
  const std::optional<std::string> id = "\\\\.\\DISPLAY99";
  const std::optional<std::string> fingerprint = "2560x720@1";
  for (auto _ : state) benchmark::DoNotOptimize(match_saved_screen(screens, id, fingerprint));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(layout_signature_bench)->RangeMultiplier(2)->Range(1, 64)->Complexity();
BENCHMARK(find_edge_bench)->RangeMultiplier(2)->Range(1, 64)->Complexity();
BENCHMARK(match_saved_screen_bench)->RangeMultiplier(2)->Range(1, 64)->Complexity();

}  // namespace
}  // namespace orvex
