// Where a window goes when the monitor that showed it went away.
#include <gtest/gtest.h>

#include "platform/gtk/lost_window_rescue.h"

namespace orvex::gtk {
namespace {

ScreenInfo screen(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  ScreenInfo info;
  info.x = x;
  info.y = y;
  info.width = width;
  info.height = height;
  return info;
}

TEST(RescuedRect, OnlyAWindowNoScreenShowsMoves) {
  const ScreenInfo primary = screen(0, 0, 1920, 1080);
  const ScreenList primary_only{primary};
  const ScreenList both{primary, screen(1920, 0, 2560, 720)};
  const struct {
    const char* what;
    Rect window;
    ScreenList screens;
    std::optional<Rect> expected;
  } cases[] = {
      {"the kiosk on the Edge, the Edge connected", {1920, 0, 4480, 720}, both, std::nullopt},
      {"the kiosk on the Edge, the Edge gone: the primary's corner, cut to its width",
       {1920, 0, 4480, 720},
       primary_only,
       Rect{0, 0, 1920, 720}},
      {"a small window beyond the primary keeps its size",
       {2000, 100, 2800, 700},
       primary_only,
       Rect{0, 0, 800, 600}},
      {"a window taller than the primary is cut to its height",
       {2000, -50, 2400, 1250},
       primary_only,
       Rect{0, 0, 400, 1080}},
      {"a window partly on the primary stays", {1800, 0, 4360, 720}, primary_only, std::nullopt},
      // Half-open edges: touching the primary's right edge shows nothing of it.
      {"a window touching the primary's right edge moves",
       {1920, 0, 2000, 100},
       primary_only,
       Rect{0, 0, 80, 100}},
      {"a window left of everything moves", {-900, 10, -100, 610}, primary_only, Rect{0, 0, 800, 600}},
  };
  for (const auto& c : cases) EXPECT_EQ(rescued_rect(c.window, c.screens, primary), c.expected) << c.what;
}

TEST(RescuedRect, GoesToThePrimaryWhereverItIs) {
  // A primary that is not the first screen and not at the origin of the list.
  const ScreenInfo primary = screen(2560, 0, 1920, 1080);
  const ScreenList screens{screen(0, 0, 2560, 1440), primary};
  EXPECT_EQ(rescued_rect(Rect{5000, 0, 7560, 720}, screens, primary), (Rect{2560, 0, 4480, 720}));
}

}  // namespace
}  // namespace orvex::gtk
