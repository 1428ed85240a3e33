/*
 * Checks the parts that name a screen. format_scale writes a scale as the shortest decimal text
 * that reads back exactly, with no exponent and no trailing zero, and shape joins size and scale
 * as "WxH@scale". screen_ids gives each screen its name when that name is non-empty and unique,
 * and otherwise a "fp:" fingerprint of shape plus corner. find_screen_by_id and id_at_position
 * turn a saved id or a corner back into a screen, trying ids before bare names.
 */
#include "core/screens/screen_id.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "tests/unit/screens/screen_fixtures.h"

namespace orvex {
namespace {

using test::screen;

TEST(FormatScale, ShortestRoundTripWithoutExponentOrTrailingZero) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1.0, "1"},
      {1.25, "1.25"},
      {100.0 / 96.0, "1.0416666666666667"},
      {1.5, "1.5"},
      {2.0, "2"},
      {0.5, "0.5"},
      {1.75, "1.75"},
      {120.0 / 96.0, "1.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-1.5, "-1.5"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {123456789.0, "123456789"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_scale(c.value), c.text) << c.value;
  EXPECT_EQ(format_scale(std::numeric_limits<double>::max()).size(), 309u);
  EXPECT_EQ(format_scale(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(FormatScale, EveryFiniteValueReadsBackExactly) {
  // A fixed seed keeps the 5000 values the same on every run. Odd steps scale a value below 8 by a
  // power of ten from -300 to 300, reaching both far ends of the range.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> everyday(0.0, 8.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 5000; ++i) {
    const double value = i % 2 == 0 ? everyday(random) : everyday(random) * std::pow(10.0, exponent(random));
    const std::string text = format_scale(value);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    ASSERT_FALSE(text.size() >= 2 && text.substr(text.size() - 2) == ".0") << text;
    ASSERT_FALSE(text.find('.') != std::string::npos && text.back() == '0') << text;
    // strtod must give back the very same double, not a near one.
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(Shape, IsSizeAtScale) {
  EXPECT_EQ(shape(screen(R"(\\.\DISPLAY1)", 2560, 720)), "2560x720@1");
  EXPECT_EQ(shape(screen(std::nullopt, 2560, 720, -2560, 0, 1.25)), "2560x720@1.25");
  EXPECT_EQ(shape(screen("x", 3840, 2160, 0, 0, 1.5)), "3840x2160@1.5");
  EXPECT_EQ(shape(screen("x", 1920, 1080, 0, 0, 100.0 / 96.0)), "1920x1080@1.0416666666666667");
  EXPECT_EQ(shape(screen("x", 4294967295u, 0)), "4294967295x0@1");
}

// size_part cuts at the first "@" and returns the whole text when there is none. A "fp:" prefix is
// kept as part of the size.
TEST(SizePart, IsTheTextBeforeTheFirstAt) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {{"2560x720@1", "2560x720"},
                                                                            {"2560x720@1@2", "2560x720"},
                                                                            {"2560x720", "2560x720"},
                                                                            {"@1", ""},
                                                                            {"", ""},
                                                                            {"fp:1x2@3+4,5", "fp:1x2"}};
  for (const auto& [shape_text, size] : cases) EXPECT_EQ(size_part(shape_text), size) << shape_text;
}

struct IdsCase {
  const char* name;
  ScreenList screens;
  std::vector<std::string> ids;
};

// Only screens that share a name fall back to fingerprints; the third keeps its own. Absent and
// empty names get fingerprints, and the corner after "+" tells apart two screens of equal shape.
// Names differing only in case count as distinct.
TEST(ScreenIds, NameWhenUniqueOtherwiseFingerprint) {
  const std::vector<IdsCase> cases = {
      {"Empty", {}, {}},
      {"UniqueNames",
       {screen(R"(\\.\DISPLAY1)", 1920, 1080), screen(R"(\\.\DISPLAY2)", 2560, 720, 1920, 0)},
       {R"(\\.\DISPLAY1)", R"(\\.\DISPLAY2)"}},
      {"TwoShareANameTheThirdKeepsItsOwn",
       {screen(R"(\\.\DISPLAY1)", 1920, 1080), screen(R"(\\.\DISPLAY1)", 2560, 720, 1920, 0, 1.25),
        screen(R"(\\.\DISPLAY3)", 3840, 2160, -3840, -100)},
       {"fp:1920x1080@1+0,0", "fp:2560x720@1.25+1920,0", R"(\\.\DISPLAY3)"}},
      {"EmptyName", {screen("", 2560, 720, -720, 0)}, {"fp:2560x720@1+-720,0"}},
      {"NoName", {screen(std::nullopt, 2560, 720, -2560, 0, 1.25)}, {"fp:2560x720@1.25+-2560,0"}},
      {"TwoEmptyNames",
       {screen("", 800, 600, 0, 0), screen("", 800, 600, 800, 0)},
       {"fp:800x600@1+0,0", "fp:800x600@1+800,0"}},
      {"AbsentNamesDoNotClashWithPresentOnes",
       {screen(std::nullopt, 800, 600), screen("A", 800, 600, 800, 0)},
       {"fp:800x600@1+0,0", "A"}},
      {"NamesCompareExactly",
       {screen(R"(\\.\DISPLAY1)", 800, 600), screen(R"(\\.\display1)", 800, 600, 800, 0)},
       {R"(\\.\DISPLAY1)", R"(\\.\display1)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(screen_ids(c.screens), c.ids) << c.name;
}

// screens[3] is named like screen 1's fingerprint id, and the id wins, giving 1. DISPLAY1 is no
// screen's id, because both holders got fingerprints, so the name lookup gives the first, index 0.
TEST(FindScreenById, IdFirstThenName) {
  const ScreenList screens = {
      screen(R"(\\.\DISPLAY1)", 1920, 1080), screen(R"(\\.\DISPLAY1)", 2560, 720, 1920, 0),
      screen(R"(\\.\DISPLAY3)", 3840, 2160, -3840, 0), screen("fp:2560x720@1+1920,0", 640, 480, 0, 2000)};
  struct Case {
    std::string key;
    std::optional<std::size_t> index;
  };
  const std::vector<Case> cases = {
      {R"(\\.\DISPLAY3)", 2},
      {"fp:2560x720@1+1920,0", 1},  // an id wins over a screen of that name
      {"fp:1920x1080@1+0,0", 0},
      {R"(\\.\DISPLAY1)", 0},  // no id says so, the first of that name does
      {R"(\\.\DISPLAY2)", std::nullopt},
      {"fp:2560x720@1+0,0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_screen_by_id(screens, c.key), c.index) << c.key;
  EXPECT_EQ(find_screen_by_id({}, "x"), std::nullopt);
}

// Screens 1 and 2 share the corner -2560,0. The first wins, and its empty name makes its id a
// fingerprint. Arguments are x then y, so 0,-2560 finds nothing.
TEST(IdAtPosition, FirstScreenWithThatCorner) {
  const ScreenList screens = {screen(R"(\\.\DISPLAY1)", 1920, 1080), screen("", 2560, 720, -2560, 0),
                              screen(R"(\\.\DISPLAY2)", 800, 600, -2560, 0)};
  EXPECT_EQ(id_at_position(screens, 0, 0), R"(\\.\DISPLAY1)");
  EXPECT_EQ(id_at_position(screens, -2560, 0), "fp:2560x720@1+-2560,0");
  EXPECT_EQ(id_at_position(screens, 100, 100), std::nullopt);
  EXPECT_EQ(id_at_position(screens, 0, -2560), std::nullopt);
  EXPECT_EQ(id_at_position({}, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace orvex
