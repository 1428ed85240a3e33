// Every example world in docs/worlds runs and does what its .expected file
// (reviewed by hand when it was made) says, line for line.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tools/orvex-sim/world_runner.h"

namespace orvex::sim {
namespace {

TEST(ExampleWorlds, EachRunGivesItsExpectedTraceAndLog) {
  const std::filesystem::path worlds = std::filesystem::path(ORVEX_SOURCE_DIR) / "docs" / "worlds";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(worlds)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().filename().string());
    // A fresh temporary disk for each world keeps files saved by one world out of the next.
    test::TempDir disk;
    const auto result = run_world(test::read_file(entry.path().string()), disk.path());
    ASSERT_TRUE(result.ok) << result.error;
    auto expected = entry.path();
    expected.replace_extension(".expected");
    EXPECT_EQ(result.output, test::read_file(expected.string()));
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

// The renumbered world must leave display.json naming the new display while keeping the saved
// fingerprint. The raw strings hold the JSON-escaped backslashes as they appear in the file.
TEST(ExampleWorlds, TheRenumberedEdgeIsSavedUnderItsNewName) {
  test::TempDir disk;
  const auto world = test::read_file(std::string(ORVEX_SOURCE_DIR) + "/docs/worlds/renumbered-edge.json");
  ASSERT_TRUE(run_world(world, disk.path()).ok);
  const auto saved = test::read_file(disk.file("roaming/com.lanterbrook.orvex/display.json"));
  EXPECT_NE(saved.find(R"("monitor": "\\\\.\\DISPLAY3")"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("monitor_fingerprint": "2560x720@1")"), std::string::npos) << saved;
}

// The switch the world turns on is saved, and another setting, swipe_home, keeps its value.
TEST(ExampleWorlds, TheRemoteDesktopSwitchIsSavedAndTheOtherSettingsKept) {
  test::TempDir disk;
  const auto world = test::read_file(std::string(ORVEX_SOURCE_DIR) + "/docs/worlds/remote-desktop.json");
  ASSERT_TRUE(run_world(world, disk.path()).ok);
  const auto saved = test::read_file(disk.file("roaming/com.lanterbrook.orvex/display.json"));
  EXPECT_NE(saved.find(R"("hide_on_rdp": true)"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("swipe_home": false)"), std::string::npos) << saved;
}

// Input that is not JSON, is not an object at the top, or names an unknown event fails with ok
// false and an explaining error, instead of running.
TEST(WorldFiles, MistakesAreReportedNotRun) {
  test::TempDir disk;
  EXPECT_EQ(run_world("not json", disk.path()).ok, false);
  EXPECT_NE(run_world("[1, 2]", disk.path()).error.find("a world is a JSON object"), std::string::npos);
  const auto unknown = run_world(R"({"events": [{"at": 1, "explode": true}]})", disk.path());
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.error.find("unknown event"), std::string::npos);
}

}  // namespace
}  // namespace orvex::sim
