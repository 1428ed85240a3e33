/*
 * Drives match_saved_screen, which takes the current screens, a saved id and a saved fingerprint,
 * and returns a kind, an index and whether the id was found. A found id whose screen keeps the
 * fingerprint's size, or that has no fingerprint, is Same. Otherwise a screen with the saved shape
 * is Moved, and an exact shape is preferred over size alone. A found id with neither is AwaitEdge
 * when the fingerprint is an Edge size in plain digits, and Reshaped otherwise. With no found id
 * and no shape to follow, the result is Missing.
 */
#include "core/screens/screen_match.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/screens/screen_fixtures.h"

namespace orvex {
namespace {

using Kind = ScreenMatch::Kind;
using test::screen;

struct MatchCase {
  const char* label;
  ScreenList screens;
  std::optional<std::string> id;
  std::optional<std::string> fingerprint;
  ScreenMatch expected;
};

const std::string kDisplay1 = R"(\\.\DISPLAY1)";
const std::string kDisplay2 = R"(\\.\DISPLAY2)";
const std::string kDisplay3 = R"(\\.\DISPLAY3)";

// main_1080 is DISPLAY1 at the origin, and several cases use it as the only screen of the old
// 1920x1080 size.
std::vector<MatchCase> match_cases() {
  const ScreenInfo main_1080 = screen(kDisplay1, 1920, 1080);
  // In "renumbered", DISPLAY2 is now 1920x1080, so the 2560x720 shape leads to DISPLAY3 at index 2
  // with id_found still true. In "nothing at all matches" the id is gone, so an Edge fingerprint
  // gives Missing rather than AwaitEdge. "02560x0720" still reads as 2560 and 720. A sign, a third
  // "x" part or a number too large makes the result Reshaped.
  return {
      {"no list", {}, kDisplay2, "2560x720@1", {Kind::kMissing, 0, false}},
      {"nothing saved", {main_1080}, std::nullopt, std::nullopt, {Kind::kMissing, 0, false}},
      {"id only, found",
       {main_1080, screen(kDisplay2, 2560, 720, 1920)},
       kDisplay2,
       std::nullopt,
       {Kind::kSame, 1, true}},
      {"id only, missing", {main_1080}, kDisplay2, std::nullopt, {Kind::kMissing, 0, false}},
      {"same id and size",
       {main_1080, screen(kDisplay2, 2560, 720, 1920)},
       kDisplay2,
       "2560x720@1",
       {Kind::kSame, 1, true}},
      {"scale changed, size did not",
       {main_1080, screen(kDisplay2, 2560, 720, 1920, 0, 1.5)},
       kDisplay2,
       "2560x720@1",
       {Kind::kSame, 1, true}},
      {"renumbered: the saved id is now another screen",
       {main_1080, screen(kDisplay2, 1920, 1080, 1920), screen(kDisplay3, 2560, 720, 3840)},
       kDisplay2,
       "2560x720@1",
       {Kind::kMoved, 2, true}},
      {"saved id gone, screen of that shape present",
       {main_1080, screen(kDisplay3, 2560, 720, 1920)},
       kDisplay2,
       "2560x720@1",
       {Kind::kMoved, 1, false}},
      {"exact shape beats size only",
       {main_1080, screen(kDisplay2, 2560, 720, 1920, 0, 1.5), screen(kDisplay3, 2560, 720, 4480, 0, 1.25)},
       "gone",
       "2560x720@1.25",
       {Kind::kMoved, 2, false}},
      {"size only when no exact shape",
       {main_1080, screen(kDisplay3, 2560, 720, 1920, 0, 1.5)},
       std::nullopt,
       "2560x720@1",
       {Kind::kMoved, 1, false}},
      {"edge saved, no edge connected",
       {main_1080, screen(kDisplay2, 1920, 1080, 1920)},
       kDisplay2,
       "2560x720@1",
       {Kind::kAwaitEdge, 0, true}},
      {"portrait edge saved, no edge connected",
       {screen(kDisplay2, 1920, 1080)},
       kDisplay2,
       "720x2560@1.25",
       {Kind::kAwaitEdge, 0, true}},
      {"same id now another size",
       {main_1080, screen(kDisplay2, 2560, 1440, 1920)},
       kDisplay2,
       "1920x1080@1",
       {Kind::kMoved, 0, true}},
      {"same id now another size, nothing else of the old size",
       {screen(kDisplay1, 3840, 2160), screen(kDisplay2, 2560, 1440, 3840)},
       kDisplay2,
       "1920x1080@1",
       {Kind::kReshaped, 1, true}},
      {"edge-like fingerprint that is not two plain numbers",
       {screen(kDisplay2, 1920, 1080)},
       kDisplay2,
       "2560x720x1@1",
       {Kind::kReshaped, 0, true}},
      {"signed number is not plain",
       {screen(kDisplay2, 1920, 1080)},
       kDisplay2,
       "+2560x720@1",
       {Kind::kReshaped, 0, true}},
      {"empty fingerprint", {screen(kDisplay2, 1920, 1080)}, kDisplay2, "", {Kind::kReshaped, 0, true}},
      {"fingerprint without size",
       {screen(kDisplay2, 1920, 1080)},
       kDisplay2,
       "@1",
       {Kind::kReshaped, 0, true}},
      {"huge numbers",
       {screen(kDisplay2, 1920, 1080)},
       kDisplay2,
       "99999999999999999999999x720@1",
       {Kind::kReshaped, 0, true}},
      {"leading zeros are still the Edge's numbers",
       {screen(kDisplay2, 1920, 1080)},
       kDisplay2,
       "02560x0720@1",
       {Kind::kAwaitEdge, 0, true}},
      {"nothing at all matches", {main_1080}, kDisplay2, "2560x720@1", {Kind::kMissing, 0, false}},
      {"found by bare name among duplicates",
       {screen(kDisplay1, 2560, 720), screen(kDisplay1, 1920, 1080, 2560)},
       kDisplay1,
       "2560x720@1",
       {Kind::kSame, 0, true}},
      {"found by fp id",
       {screen("", 2560, 720, -2560, 0, 1.25), main_1080},
       "fp:2560x720@1.25+-2560,0",
       "2560x720@1.25",
       {Kind::kSame, 0, true}},
  };
}

// ScreenMatch values print through the fixtures' PrintTo when a case fails.
TEST(MatchSavedScreen, AllFiveOutcomes) {
  for (const auto& c : match_cases()) {
    EXPECT_EQ(match_saved_screen(c.screens, c.id, c.fingerprint), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace orvex
