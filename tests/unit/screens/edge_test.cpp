/*
 * Checks how screens are picked out as Edge screens. is_edge_shaped accepts 2560x720 and 720x2560
 * whatever the name, but not 2560x1440 or the squares. is_edge_candidate also accepts names that
 * hold a marked word in any case, and is_virtual_display matches adapter descriptions in any case.
 * find_edge ties these together: it reads the adapter list through a callback only when several
 * candidates exist, passes over candidates whose adapter is virtual, and otherwise returns the
 * first candidate.
 */
#include "core/screens/edge.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/screens/screen_fixtures.h"

namespace orvex {
namespace {

using test::adapter;
using test::screen;

// Shape ignores the name, so the unnamed 2560x720 screen is shaped. The name alone can make a
// candidate: "DP-2 EDGE" at 1920x1080 is one though not shaped, and so is "knowledgebase", because
// the word is matched inside other text and in any case.
TEST(EdgeShape, CandidatesAndShapes) {
  struct Case {
    const char* label;
    ScreenInfo info;
    bool shaped;
    bool candidate;
  };
  const std::vector<Case> cases = {
      {"landscape Edge", screen(R"(\\.\DISPLAY2)", 2560, 720), true, true},
      {"portrait Edge", screen(R"(\\.\DISPLAY2)", 720, 2560), true, true},
      {"unnamed Edge", screen(std::nullopt, 2560, 720), true, true},
      {"1440p named display", screen(R"(\\.\DISPLAY2)", 2560, 1440), false, false},
      {"unnamed other", screen(std::nullopt, 2560, 1440), false, false},
      {"empty name", screen("", 1920, 1080), false, false},
      {"EDGE in capitals", screen("DP-2 EDGE", 1920, 1080), false, true},
      {"xeneon mixed case", screen("Corsair XeNeOn", 1280, 720), false, true},
      {"edge inside a word", screen("knowledgebase", 640, 480), false, true},
      {"2560 square", screen("x", 2560, 2560), false, false},
      {"720 square", screen("x", 720, 720), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_edge_shaped(c.info), c.shaped) << c.label;
    EXPECT_EQ(is_edge_candidate(c.info), c.candidate) << c.label;
  }
}

// The match ignores case but not spacing: the doubled space in "Virtual  Display" fails, and an
// empty description is not virtual.
TEST(VirtualDisplay, DescriptionsInAnyCase) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"MttVDD", true},
      {"mttvdd Device", true},
      {"Virtual Display Driver", true},
      {"IddSampleDriver Device", true},
      {"NVIDIA GeForce RTX 3060", false},
      {"Virtual  Display", false},
      {"", false},
  };
  for (const auto& [description, expected] : cases)
    EXPECT_EQ(is_virtual_display(description), expected) << description;
}

struct FindEdgeCase {
  const char* label;
  ScreenList screens;
  std::optional<AdapterList> adapters;
  std::optional<std::size_t> expected;
  int reads;
};

// The counter in the callback shows that find_edge pays for the adapter read only when two or more
// screens are candidates. With one candidate, that screen is taken even when its adapter is
// virtual.
TEST(FindEdge, ReadsAdaptersOnlyForSeveralCandidates) {
  const AdapterList first_virtual = {adapter("MttVDD", R"(\\.\DISPLAY1)"),
                                     adapter("NVIDIA GeForce RTX 4070", R"(\\.\DISPLAY2)")};
  const AdapterList both_virtual = {adapter("MTTVDD", R"(\\.\DISPLAY1)"),
                                    adapter("Virtual Display Driver", R"(\\.\DISPLAY2)")};
  const AdapterList none_virtual = {adapter("Intel(R) UHD Graphics", R"(\\.\DISPLAY1)"),
                                    adapter("NVIDIA GeForce RTX 4070", R"(\\.\DISPLAY2)")};
  // Adapters are tied to screens through device_name. In "first candidate virtual" the DISPLAY1
  // screen is passed over, giving index 2. An unnamed screen has no adapter to match, so it is
  // kept and gives index 1.
  const ScreenInfo edge1 = screen(R"(\\.\DISPLAY1)", 2560, 720);
  const ScreenInfo edge2 = screen(R"(\\.\DISPLAY2)", 2560, 720, 2560, 0);
  const ScreenInfo plain = screen(R"(\\.\DISPLAY3)", 1920, 1080, 0, 720);
  const std::vector<FindEdgeCase> cases = {
      {"no screens", {}, first_virtual, std::nullopt, 0},
      {"no candidate", {plain}, first_virtual, std::nullopt, 0},
      {"one candidate", {plain, edge2}, first_virtual, 1, 0},
      {"one virtual candidate is still taken", {edge1, plain}, first_virtual, 0, 0},
      {"first candidate virtual", {plain, edge1, edge2}, first_virtual, 2, 1},
      {"both virtual", {edge1, edge2}, both_virtual, 0, 1},
      {"none virtual", {edge1, edge2}, none_virtual, 0, 1},
      {"adapters unreadable", {edge1, edge2}, std::nullopt, 0, 1},
      {"unnamed candidate passes", {edge1, screen(std::nullopt, 720, 2560, 9000, 0)}, first_virtual, 1, 1},
      {"named candidate", {edge1, screen("XENEON", 1920, 1080, 0, 720)}, first_virtual, 1, 1},
  };
  for (const auto& c : cases) {
    int reads = 0;
    const auto found = find_edge(c.screens, [&] {
      ++reads;
      return c.adapters;
    });
    EXPECT_EQ(found, c.expected) << c.label;
    EXPECT_EQ(reads, c.reads) << c.label;
  }
}

// A flag set on the adapter counts as virtual even when its description would not, so DISPLAY1 is
// passed over and index 1 is returned.
TEST(FindEdge, TrustsTheAdaptersVirtualMarkAsWell) {
  DisplayAdapter marked = adapter("Some Indirect Display", R"(\\.\DISPLAY1)");
  marked.is_virtual = true;
  const ScreenList screens = {screen(R"(\\.\DISPLAY1)", 2560, 720),
                              screen(R"(\\.\DISPLAY2)", 2560, 720, 2560, 0)};
  EXPECT_EQ(find_edge(screens, [&] { return std::optional<AdapterList>({marked}); }), 1u);
}

}  // namespace
}  // namespace orvex
