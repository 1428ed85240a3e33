// Every webview window of the shell asks for the same browser arguments, or
// the shared browser environment cannot start.
#include <gtest/gtest.h>

#include "core/aux_windows/login_window.h"
#include "core/aux_windows/search_overlay.h"
#include "core/gpu/window_arguments.h"
#include "tests/unit/aux_windows/aux_fixture.h"

namespace orvex::test {
namespace {

// Every webview window gets these arguments; GPU pinning appends one more flag.
constexpr char kBase[] =
    "--disable-features=msWebOOUI,msPdfOOUI --disable-renderer-backgrounding "
    "--disable-background-timer-throttling --disable-backgrounding-occluded-windows";

// kIntel drives DISPLAY1 and kNvidia drives DISPLAY2, the two startup screens the cases name.
const DisplayAdapter kIntel{"Intel(R) UHD Graphics 620", R"(\\.\DISPLAY1)", 1920, 1080, true, false};
const DisplayAdapter kNvidia{
    "NVIDIA GeForce RTX 3060 Laptop GPU", R"(\\.\DISPLAY2)", 2560, 720, false, false};

class WindowArgumentsTest : public AuxWorld {};

// With no computed flag, or with pinning off, only kBase is used. With pinning on, a kiosk
// starting on the discrete adapter's screen adds --force_high_performance_gpu, and one on the
// integrated adapter's screen adds --force_low_power_gpu. Both windows are built from the same
// RenderGpu and must match the kiosk's text exactly.
TEST_F(WindowArgumentsTest, TheOverlayAndTheLoginWindowGetTheKiosksText) {
  struct Case {
    std::string name;
    // Nothing: the flag has not been computed yet.
    std::optional<bool> gpu_pin;
    std::optional<std::string> startup_screen;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"before the flag is computed", std::nullopt, std::nullopt, kBase},
      {"pinning off", false, R"(\\.\DISPLAY2)", kBase},
      {"kiosk on the discrete GPU's screen", true, R"(\\.\DISPLAY2)",
       std::string(kBase) + " --force_high_performance_gpu"},
      {"kiosk on the integrated GPU's screen", true, R"(\\.\DISPLAY1)",
       std::string(kBase) + " --force_low_power_gpu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderGpu render_gpu;
    if (c.gpu_pin) {
      // compute takes the pin flag, a source for the adapter list and a source for the startup
      // screen's name.
      render_gpu.compute(
          *c.gpu_pin,
          [] {
            return std::optional<AdapterList>(AdapterList{kIntel, kNvidia});
          },
          [&] { return c.startup_screen; });
    }
    SearchOverlay overlay(OverlayPorts{shell_, screens_, folders_, files_, render_gpu});
    LoginWindow login(LoginWindowPorts{shell_, screens_, log_, spawner_, render_gpu, nullptr},
                      streaming_hosts("twitch.tv"), "");
    const std::string kiosk = window_browser_arguments(render_gpu);
    EXPECT_EQ(kiosk, c.expected);
    EXPECT_EQ(overlay.window_options({0, 0}).browser_arguments, kiosk);
    EXPECT_EQ(login.window_options().browser_arguments, kiosk);
  }
  // The base text is fixed at 150 characters, so any edit to it fails here.
  EXPECT_EQ(std::string(kBase).size(), 150u);
}

}  // namespace
}  // namespace orvex::test
