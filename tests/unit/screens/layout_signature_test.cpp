/*
 * Checks layout_signature, which turns a screen list and the primary screen into one string. The
 * string is "P:" with the primary's size and name, then each screen's position and size, ordered
 * by ascending x in these cases and joined by "|". Scale and list order leave the string
 * unchanged, while a move, resize, addition, removal or change of primary changes it. An
 * unreadable or empty list gives the empty string.
 */
#include "core/screens/layout_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/unit/screens/screen_fixtures.h"

namespace orvex {
namespace {

using test::screen;

TEST(LayoutSignature, PrimaryPartThenSortedScreens) {
  const ScreenList screens = {screen(R"(\\.\DISPLAY1)", 1920, 1080),
                              screen(R"(\\.\DISPLAY2)", 2560, 720, -2560, 0),
                              screen(std::nullopt, 3840, 2160, 1920, -500, 1.5)};
  // An unnamed primary leaves nothing after "@", and no primary at all leaves "P:" bare, while the
  // screen parts stay the same.
  EXPECT_EQ(layout_signature(screens, screens[0]),
            R"(P:1920x1080@\\.\DISPLAY1|-2560,0,2560x720|0,0,1920x1080|1920,-500,3840x2160)");
  EXPECT_EQ(layout_signature(screens, screens[2]),
            "P:3840x2160@|-2560,0,2560x720|0,0,1920x1080|1920,-500,3840x2160");
  EXPECT_EQ(layout_signature(screens, std::nullopt), "P:|-2560,0,2560x720|0,0,1920x1080|1920,-500,3840x2160");
}

TEST(LayoutSignature, UnreadableOrEmptyListIsUnknown) {
  EXPECT_EQ(layout_signature(std::nullopt, screen("A", 1920, 1080)), "");
  EXPECT_EQ(layout_signature(ScreenList{}, screen("A", 1920, 1080)), "");
}

TEST(LayoutSignature, IgnoresOrderAndScaleButSeesEveryLayoutChange) {
  const ScreenList base = {screen("A", 1920, 1080), screen("B", 2560, 720, 1920, 0),
                           screen("C", 1280, 1024, -1280, 100)};
  const std::string signature = layout_signature(base, base[0]);

  // Sorting first lets next_permutation, with the same x comparator, walk all six orders of the
  // three distinct x values before it returns false.
  ScreenList permuted = base;
  std::sort(permuted.begin(), permuted.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  do {
    EXPECT_EQ(layout_signature(permuted, base[0]), signature);
  } while (std::next_permutation(permuted.begin(), permuted.end(),
                                 [](const auto& a, const auto& b) { return a.x < b.x; }));

  // Scale is left out of the signature, so 1.5 here must not change it.
  ScreenList rescaled = base;
  rescaled[1].scale = 1.5;
  EXPECT_EQ(layout_signature(rescaled, base[0]), signature);

  struct Change {
    const char* label;
    ScreenList screens;
    ScreenInfo primary;
  };
  ScreenList moved = base;
  moved[2].y = 0;
  ScreenList resized = base;
  resized[1].width = 720;
  resized[1].height = 2560;
  ScreenList added = base;
  added.push_back(screen("D", 800, 600, 0, 1080));
  ScreenList removed = base;
  removed.pop_back();
  // Swapping x values puts B at the origin; choosing it as primary gives a "P:2560x720@B" part
  // instead of A's.
  ScreenList primary_moved = base;
  primary_moved[0].x = 2560;
  primary_moved[1].x = 0;
  const std::vector<Change> changes = {
      {"moved", moved, base[0]},
      {"resized", resized, base[0]},
      {"added", added, base[0]},
      {"removed", removed, base[0]},
      {"another primary", base, base[1]},
      {"primary renamed", base, screen("Z", 1920, 1080)},
      {"primary screen moved", primary_moved, primary_moved[1]},
  };
  for (const auto& c : changes) EXPECT_NE(layout_signature(c.screens, c.primary), signature) << c.label;
}

}  // namespace
}  // namespace orvex
