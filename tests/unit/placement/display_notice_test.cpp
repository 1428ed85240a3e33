// The display notice: what the page learns about the screens and the placement.
#include <gtest/gtest.h>

#include "core/gpu/render_gpu.h"
#include "core/screens/display_entries.h"
#include "tests/support/kiosk_world.h"

namespace orvex::test {
namespace {

TEST(DisplayNotice, CarriesTheEntriesAndTheLivePlacement) {
  KioskWorld world({primary_1080(), edge_at(1920)}, screen_prefs(kDisplay2, "2560x720@1", true));
  world.start_kiosk();
  world.placement.send_display_notice();
  ASSERT_EQ(world.notices().size(), 1u);
  const nlohmann::json payload = world.notices().front();
  EXPECT_EQ(payload.at("displays"),
            entries_json(display_entries({primary_1080(), edge_at(1920)}, primary_1080())));
  EXPECT_EQ(payload.at("display"), nlohmann::json::parse(R"({"mode": "screen", "monitor": "\\\\.\\DISPLAY2",
      "fullscreen": true, "active": "\\\\.\\DISPLAY2", "missing": false, "gpuMismatch": false})"));
  EXPECT_EQ(payload.size(), 2u);
}

TEST(DisplayNotice, SaysMissingWhileTheSavedScreenIsAway) {
  KioskWorld world({primary_1080()}, screen_prefs(kDisplay2, "2560x720@1"));
  world.start_kiosk();
  const auto payload = world.placement.display_notice_payload();
  EXPECT_TRUE(payload.at("display").at("missing").get<bool>());
  EXPECT_EQ(payload.at("display").at("mode"), "screen");
}

TEST(DisplayNotice, HasNoActiveScreenWhenTheKioskScreenCannotBeRead) {
  KioskWorld world(ScreenList{}, mode_prefs(PlacementMode::kPhone));
  world.screens.set_screens(std::nullopt);
  world.start_kiosk();
  const auto payload = world.placement.display_notice_payload();
  EXPECT_EQ(payload.at("displays"), nlohmann::json::array());
  EXPECT_TRUE(payload.at("display").at("active").is_null());
  EXPECT_TRUE(payload.at("display").at("monitor").is_null());
  EXPECT_FALSE(payload.at("display").at("missing").get<bool>());
  EXPECT_EQ(payload.at("display").at("mode"), "phone");
}

struct GpuCase {
  std::string name;
  bool pinned_at_start;
  std::optional<std::string_view> chosen;
  std::int32_t kiosk_x;  // where the kiosk is
  bool expected;
  int adapter_reads;
};

TEST(DisplayNotice, GpuMismatchComparesTheStartFlagWithTheKiosksScreenNow) {
  const AdapterList adapters = {
      {"Intel(R) UHD Graphics 770", kDisplay1, 1920, 1080, true, false},
      {"NVIDIA GeForce RTX 4070", kDisplay2, 2560, 720, false, false},
      {"Generic PnP adapter", kDisplay3, 1280, 1024, false, false},
  };
  const std::vector<GpuCase> cases = {
      {"pinned to the discrete GPU, kiosk on its screen", true, kHighPerformanceGpuFlag, 1920, false, 1},
      {"pinned to the discrete GPU, kiosk moved to the integrated one's", true, kHighPerformanceGpuFlag, 0,
       true, 1},
      {"kiosk on a screen whose GPU gives no flag", true, kHighPerformanceGpuFlag, 4480, false, 1},
      {"pinning was off at start", false, kHighPerformanceGpuFlag, 0, false, 0},
      {"no flag was chosen at start", true, std::nullopt, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KioskWorld world({primary_1080(), edge_at(1920), sim::make_screen(kDisplay3, 1280, 1024, 4480, 0)});
    world.screens.set_adapters(adapters);
    world.start_kiosk();
    world.state.gpu_pin_at_start = c.pinned_at_start;
    world.set_chosen_gpu_flag(c.chosen);
    world.kiosk->move_by_world(c.kiosk_x, 0);
    const int reads_before = world.screens.adapter_reads();
    const auto payload = world.placement.display_notice_payload();
    EXPECT_EQ(payload.at("display").at("gpuMismatch").get<bool>(), c.expected);
    EXPECT_EQ(world.screens.adapter_reads() - reads_before, c.adapter_reads);
  }
}

}  // namespace
}  // namespace orvex::test
