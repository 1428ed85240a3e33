/*
 * Tests how the render GPU flag is picked and cached. choose_render_gpu_flag picks an adapter for
 * a screen and maps its class to a flag. decide_render_gpu_flag puts that behind the pin switch
 * and a hybrid check, calling the adapter and screen-name readers only as far as needed.
 * RenderGpu::compute makes the decision at most once per object across threads and keeps the
 * result, an absent flag included, for flag() and later calls. gpu_mismatch compares the flag
 * chosen at start with what the current screen would get now.
 */
#include "core/gpu/render_gpu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "core/gpu/launch_arguments.h"
#include "tests/unit/screens/screen_fixtures.h"

namespace orvex {
namespace {

using test::adapter;

const std::string kIntel = R"(\\.\DISPLAY1)";
const std::string kNvidia = R"(\\.\DISPLAY2)";

// The integrated output sits on DISPLAY1 with a 1920x1080 mode and the trailing true; the discrete
// output sits on DISPLAY2 with a 2560x720 mode. The rows below show that the 2560x720 mode
// outranks that trailing true when no screen name matches.
AdapterList laptop() {
  return {adapter("Intel(R) UHD Graphics 620", kIntel, 1920, 1080, true),
          adapter("NVIDIA GeForce RTX 3060 Laptop GPU", kNvidia, 2560, 720)};
}

TEST(ChooseRenderGpuFlag, AdapterForTheScreen) {
  struct Case {
    const char* label;
    AdapterList adapters;
    std::optional<std::string> screen;
    std::optional<std::string_view> flag;
  };
  // The rows trace this fallback order, with virtual adapters skipped at every step: the adapter
  // whose device name equals the screen name (ASCII case ignored); else one with a 2560x720 or
  // 720x2560 mode; else the output the labels call primary (trailing true); else the first. In
  // no_edge_mode neither mode fits, so the marked integrated output gives low power. In no_primary
  // nothing is marked, so the first adapter, integrated, decides.
  const AdapterList no_edge_mode = {adapter("NVIDIA GeForce RTX 3060", R"(\\.\DISPLAY5)"),
                                    adapter("Intel(R) UHD Graphics", R"(\\.\DISPLAY6)", 1920, 1080, true)};
  const AdapterList no_primary = {adapter("Intel(R) UHD Graphics", R"(\\.\DISPLAY5)"),
                                  adapter("NVIDIA GeForce RTX 3060", R"(\\.\DISPLAY6)")};
  // The named DISPLAY7 is also the only 2560x720 and primary output here, but it is virtual. So
  // the choice drops to the first remaining adapter, the discrete one.
  const AdapterList virtual_first = {adapter("MttVDD", R"(\\.\DISPLAY7)", 2560, 720, true),
                                     adapter("NVIDIA GeForce RTX 3060", R"(\\.\DISPLAY8)"),
                                     adapter("Intel(R) UHD Graphics", R"(\\.\DISPLAY9)")};
  const std::vector<Case> cases = {
      {"screen on the NVIDIA output", laptop(), kNvidia, kHighPerformanceGpuFlag},
      {"screen on the Intel output", laptop(), kIntel, kLowPowerGpuFlag},
      {"device names compare without ASCII case", laptop(), R"(\\.\display1)", kLowPowerGpuFlag},
      {"no screen name: the Edge-shaped mode decides", laptop(), std::nullopt, kHighPerformanceGpuFlag},
      {"unknown screen name: the Edge-shaped mode decides", laptop(), R"(\\.\DISPLAY9)",
       kHighPerformanceGpuFlag},
      {"portrait Edge mode",
       {adapter("Intel UHD", "a"), adapter("AMD Radeon RX 6600", "b", 720, 2560)},
       "zz",
       kHighPerformanceGpuFlag},
      {"no Edge mode: the primary decides", no_edge_mode, std::nullopt, kLowPowerGpuFlag},
      {"no primary: the first decides", no_primary, std::nullopt, kLowPowerGpuFlag},
      {"virtual outputs never decide, even by name", virtual_first, R"(\\.\DISPLAY7)",
       kHighPerformanceGpuFlag},
      {"only virtual outputs", {adapter("MttVDD", "a", 2560, 720, true)}, std::nullopt, std::nullopt},
      {"no adapters", {}, kIntel, std::nullopt},
      {"neither class", {adapter("Microsoft Basic Display Adapter", kIntel)}, kIntel, std::nullopt},
      {"unreadable mode never matches the Edge",
       {adapter("NVIDIA GeForce GTX 1080", "a", 0, 0), adapter("Intel HD", "b", 0, 0, true)},
       std::nullopt,
       kLowPowerGpuFlag},
  };
  // No flag comes back when nothing real remains, or when the chosen adapter is of neither class.
  // The 0x0 modes in the last row fit neither orientation, so the primary decides there.
  for (const auto& c : cases) EXPECT_EQ(choose_render_gpu_flag(c.adapters, c.screen), c.flag) << c.label;
}

TEST(DecideRenderGpuFlag, ReadsOnlyWhatItNeeds) {
  struct Case {
    const char* label;
    bool gpu_pin;
    std::optional<AdapterList> adapters;
    std::optional<std::string_view> flag;
    int adapter_reads;
    int name_reads;
  };
  // The counters show each reader's calls. With pinning off neither reader runs. An unreadable or
  // non-hybrid adapter list stops before the screen name is read. Only a hybrid list reads the
  // name, here DISPLAY1, which gives the low-power flag.
  const std::vector<Case> cases = {
      {"pinning off", false, laptop(), std::nullopt, 0, 0},
      {"adapters unreadable", true, std::nullopt, std::nullopt, 1, 0},
      {"not hybrid", true, AdapterList{adapter("NVIDIA GeForce RTX 4080", kNvidia)}, std::nullopt, 1, 0},
      {"hybrid", true, laptop(), kLowPowerGpuFlag, 1, 1},
  };
  for (const auto& c : cases) {
    int adapter_reads = 0;
    int name_reads = 0;
    const auto flag = decide_render_gpu_flag(
        c.gpu_pin,
        [&] {
          ++adapter_reads;
          return c.adapters;
        },
        [&] {
          ++name_reads;
          return std::optional<std::string>(kIntel);
        });
    EXPECT_EQ(flag, c.flag) << c.label;
    EXPECT_EQ(adapter_reads, c.adapter_reads) << c.label;
    EXPECT_EQ(name_reads, c.name_reads) << c.label;
  }
}

// Eight threads block on one shared_future and are released together by set_value. The adapter
// reader sleeps 20 ms to hold the first computation open while the rest arrive. Even-numbered
// threads name the discrete output and odd ones the integrated output. One shared answer across
// all eight therefore shows the others took the winner's result instead of deciding for
// themselves.
TEST(RenderGpu, ComputedOnceForConcurrentFirstReaders) {
  RenderGpu gpu;
  EXPECT_FALSE(gpu.computed());
  EXPECT_EQ(gpu.flag(), std::nullopt);

  std::atomic<int> computations{0};
  std::promise<void> go;
  const std::shared_future<void> start = go.get_future().share();
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string_view>> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      start.wait();
      seen[i] = gpu.compute(
          true,
          [&] {
            ++computations;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return std::optional<AdapterList>(laptop());
          },
          [i]() -> std::optional<std::string> { return i % 2 == 0 ? kNvidia : kIntel; });
    });
  }
  go.set_value();
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(computations, 1);
  ASSERT_TRUE(seen[0].has_value());
  for (const auto& flag : seen) EXPECT_EQ(flag, seen[0]);
  EXPECT_EQ(gpu.flag(), seen[0]);
  EXPECT_TRUE(gpu.computed());
  // Later calls never compute again, whatever they are given.
  EXPECT_EQ(gpu.compute(false, nullptr, nullptr), seen[0]);
  EXPECT_EQ(computations, 1);
}

TEST(RenderGpu, ReadersBeforeCompletionSeeNoFlag) {
  RenderGpu gpu;
  std::promise<void> reading;
  std::promise<void> checked;
  // The computing thread signals from inside the adapter reader, then blocks on checked. So the
  // checks below run while compute is still in progress: the flag is absent, and launch_arguments
  // yields the bare base text.
  std::thread computing([&] {
    gpu.compute(
        true,
        [&] {
          reading.set_value();
          checked.get_future().wait();
          return std::optional<AdapterList>(laptop());
        },
        [] { return std::optional<std::string>(kNvidia); });
  });
  reading.get_future().wait();
  EXPECT_FALSE(gpu.computed());
  EXPECT_EQ(gpu.flag(), std::nullopt);
  EXPECT_EQ(launch_arguments(gpu.flag()), kBaseBrowserArguments);
  checked.set_value();
  computing.join();
  // Once released, the name DISPLAY2 selects the discrete output, so the high-performance flag is
  // stored.
  EXPECT_EQ(gpu.flag(), kHighPerformanceGpuFlag);
}

TEST(RenderGpu, NoFlagIsAlsoAFinishedResult) {
  RenderGpu gpu;
  int reads = 0;
  // With pinning off, compute finishes with no flag and still marks the object computed. The
  // second call, pin on, returns that empty result without calling the adapter reader; the reader
  // counts its calls through the comma operator. The name readers are nullptr because neither call
  // reaches them.
  EXPECT_EQ(gpu.compute(
                false, [&] { return ++reads, std::optional<AdapterList>(laptop()); }, nullptr),
            std::nullopt);
  EXPECT_TRUE(gpu.computed());
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(gpu.compute(
                true, [&] { return ++reads, std::optional<AdapterList>(laptop()); }, nullptr),
            std::nullopt);
  EXPECT_EQ(reads, 0);
}

TEST(GpuMismatch, OnlyADifferentFlagForTheCurrentScreen) {
  struct Case {
    const char* label;
    bool pin_at_start;
    std::optional<std::string_view> chosen;
    std::optional<AdapterList> adapters;
    std::optional<std::string> screen;
    bool mismatch;
  };
  // A high-performance flag from start against a current screen on the integrated output gives low
  // power now, a mismatch. No pin at start, no flag chosen, an unreadable adapter list or no flag
  // now each report no mismatch. An unreadable current screen falls back to the 2560x720 discrete
  // output, whose flag differs from the stored low-power one.
  const std::vector<Case> cases = {
      {"moved to the Intel output", true, kHighPerformanceGpuFlag, laptop(), kIntel, true},
      {"still on the NVIDIA output", true, kHighPerformanceGpuFlag, laptop(), kNvidia, false},
      {"pinning was off at start", false, kHighPerformanceGpuFlag, laptop(), kIntel, false},
      {"no flag was chosen", true, std::nullopt, laptop(), kIntel, false},
      {"adapters unreadable now", true, kHighPerformanceGpuFlag, std::nullopt, kIntel, false},
      {"current screen unreadable: the Edge mode decides", true, kLowPowerGpuFlag, laptop(), std::nullopt,
       true},
      {"no flag now counts as no mismatch", true, kLowPowerGpuFlag,
       AdapterList{adapter("Microsoft Basic Display Adapter", kIntel)}, kIntel, false},
      // No hybrid test this time: one discrete card now still answers.
      {"not hybrid any more", true, kLowPowerGpuFlag,
       AdapterList{adapter("NVIDIA GeForce RTX 3060", kNvidia)}, kNvidia, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gpu_mismatch(c.pin_at_start, c.chosen, c.adapters, c.screen), c.mismatch) << c.label;
}

}  // namespace
}  // namespace orvex
