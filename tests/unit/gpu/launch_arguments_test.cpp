/*
 * Checks launch_arguments, which joins the fixed browser argument text with an optional GPU flag,
 * and low_power_gpu, which tells the two flags apart. The last test drives RenderGpu::compute from
 * a machine's adapters and screen name all the way to the final argument text.
 */
#include "core/gpu/launch_arguments.h"

#include <gtest/gtest.h>

#include "core/gpu/render_gpu.h"
#include "tests/unit/screens/screen_fixtures.h"

namespace orvex {
namespace {

using test::adapter;

// kBase spells the expected base text out literally, so the comparisons below check the real
// wording rather than the constant against itself.
const std::string kBase =
    "--disable-features=msWebOOUI,msPdfOOUI --disable-renderer-backgrounding "
    "--disable-background-timer-throttling --disable-backgrounding-occluded-windows";

TEST(LaunchArguments, BaseTextAndOptionalFlag) {
  // The flags measure 28 and 21 characters, exactly "--force_high_performance_gpu" and
  // "--force_low_power_gpu" with no leading space. So the single space seen in the results below
  // is added by launch_arguments.
  EXPECT_EQ(kBaseBrowserArguments.size(), 150u);
  EXPECT_EQ(kHighPerformanceGpuFlag.size(), 28u);
  EXPECT_EQ(kLowPowerGpuFlag.size(), 21u);
  EXPECT_EQ(launch_arguments(std::nullopt), kBase);
  EXPECT_EQ(launch_arguments(kHighPerformanceGpuFlag), kBase + " --force_high_performance_gpu");
  EXPECT_EQ(launch_arguments(kLowPowerGpuFlag), kBase + " --force_low_power_gpu");
}

TEST(LaunchArguments, LowPowerGpuOnlyForTheLowPowerFlag) {
  EXPECT_TRUE(low_power_gpu(kLowPowerGpuFlag));
  EXPECT_FALSE(low_power_gpu(kHighPerformanceGpuFlag));
  EXPECT_FALSE(low_power_gpu(std::nullopt));
}

// From the machine's adapters to the text every window is created with.
TEST(LaunchArguments, HybridLaptopAndSingleCardDesktop) {
  // The laptop pairs an integrated output with a discrete one, so it is hybrid. The desktop's two
  // outputs share one discrete description, so it is not hybrid and gets only the base text
  // whichever screen is named.
  const AdapterList laptop = {adapter("Intel(R) UHD Graphics 620", R"(\\.\DISPLAY1)", 1920, 1080, true),
                              adapter("NVIDIA GeForce RTX 3060 Laptop GPU", R"(\\.\DISPLAY2)", 2560, 720)};
  const AdapterList desktop = {adapter("NVIDIA GeForce RTX 4070", R"(\\.\DISPLAY1)", 2560, 1440, true),
                               adapter("NVIDIA GeForce RTX 4070", R"(\\.\DISPLAY2)", 2560, 720)};
  struct Case {
    const char* label;
    bool gpu_pin;
    AdapterList adapters;
    std::string screen;
    std::string arguments;
    bool low_power;
  };
  const std::vector<Case> cases = {
      {"kiosk on the NVIDIA output", true, laptop, R"(\\.\DISPLAY2)", kBase + " --force_high_performance_gpu",
       false},
      {"kiosk on the Intel output", true, laptop, R"(\\.\DISPLAY1)", kBase + " --force_low_power_gpu", true},
      {"pinning off", false, laptop, R"(\\.\DISPLAY1)", kBase, false},
      {"one NVIDIA card", true, desktop, R"(\\.\DISPLAY2)", kBase, false},
  };
  for (const auto& c : cases) {
    // A fresh RenderGpu per row is needed, because compute keeps its first result and later calls
    // on the same object return it unchanged.
    RenderGpu gpu;
    const auto flag = gpu.compute(
        c.gpu_pin, [&] { return std::optional<AdapterList>(c.adapters); },
        [&] { return std::optional<std::string>(c.screen); });
    EXPECT_EQ(launch_arguments(flag), c.arguments) << c.label;
    // flag() must report the same stored result that compute returned. So low_power is true only
    // for the row whose named screen belongs to the integrated adapter.
    EXPECT_EQ(low_power_gpu(gpu.flag()), c.low_power) << c.label;
  }
}

}  // namespace
}  // namespace orvex
