#include "core/screens/display_entries.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/unit/screens/screen_fixtures.h"

namespace orvex {
namespace {

using test::screen;

TEST(DisplayEntries, NumberedLabelsPrimaryAndEdge) {
  const ScreenList screens = {screen(R"(\\.\DISPLAY1)", 1920, 1080),
                              screen(R"(\\.\DISPLAY2)", 3840, 2160, 1920, 0, 1.5),
                              screen("", 720, 2560, -720, 0, 1.25)};
  const auto entries = display_entries(screens, screens[0]);
  const std::vector<DisplayEntry> expected = {
      {R"(\\.\DISPLAY1)", "Display 1 \u2014 1920\u00d71080", 1.0, 1920, 1080, true, false},
      {R"(\\.\DISPLAY2)", "Display 2 \u2014 3840\u00d72160", 1.5, 3840, 2160, false, false},
      {"fp:720x2560@1.25+-720,0", "Display 3 \u2014 720\u00d72560", 1.25, 720, 2560, false, true},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(entries[1].label,
            "Display 2 \xE2\x80\x94 3840\xC3\x97"
            "2160");
}

TEST(DisplayEntries, PrimaryIsTheScreenAtThePrimaryCorner) {
  const ScreenList screens = {screen("A", 1920, 1080, -1920, 0), screen("B", 2560, 720)};
  struct Case {
    std::optional<ScreenInfo> primary;
    bool first;
    bool second;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, false},
      {screen("B", 2560, 720), false, true},
      // Only the corner counts, not the name or size reported for the primary.
      {screen("other", 1, 1, -1920, 0), true, false},
      {screen("A", 1920, 1080, 5, 5), false, false},
  };
  for (const auto& c : cases) {
    const auto entries = display_entries(screens, c.primary);
    EXPECT_EQ(entries[0].primary, c.first);
    EXPECT_EQ(entries[1].primary, c.second);
  }
  EXPECT_TRUE(display_entries({}, screens[0]).empty());
}

TEST(TrayLabel, EdgeWinsOverPrimary) {
  const std::string label = "Display 1 \u2014 2560\u00d7720";
  struct Case {
    bool primary;
    bool edge;
    std::string text;
  };
  const std::vector<Case> cases = {{false, false, label},
                                   {true, false, label + " (primary)"},
                                   {false, true, label + " (Xeneon Edge)"},
                                   {true, true, label + " (Xeneon Edge)"}};
  for (const auto& c : cases) {
    EXPECT_EQ(tray_label({"id", label, 1.0, 2560, 720, c.primary, c.edge}), c.text);
  }
  const ScreenList screens = {screen(R"(\\.\DISPLAY1)", 2560, 720)};
  EXPECT_EQ(tray_label(display_entries(screens, screens[0])[0]),
            "Display 1 \u2014 2560\u00d7720 (Xeneon Edge)");
}

TEST(EntriesJson, OneObjectPerEntryWithNullForNonFiniteScale) {
  const std::vector<DisplayEntry> entries = {
      {"A", "Display 1 \u2014 1920\u00d71080", 100.0 / 96.0, 1920, 1080, true, false},
      {"fp:2560x720@nan+0,0", "Display 2 \u2014 2560\u00d7720", std::numeric_limits<double>::quiet_NaN(),
       2560, 720, false, true},
      {"C", "Display 3", std::numeric_limits<double>::infinity(), 1, 2, false, false},
  };
  const nlohmann::json expected = nlohmann::json::parse(R"([
    {"id": "A", "label": "Display 1 \u2014 1920\u00d71080", "width": 1920, "height": 1080,
     "scale": 1.0416666666666667, "primary": true, "edge": false},
    {"id": "fp:2560x720@nan+0,0", "label": "Display 2 \u2014 2560\u00d7720", "width": 2560, "height": 720,
     "scale": null, "primary": false, "edge": true},
    {"id": "C", "label": "Display 3", "width": 1, "height": 2, "scale": null, "primary": false, "edge": false}
  ])");
  const nlohmann::json actual = entries_json(entries);
  EXPECT_EQ(actual, expected) << actual.dump();
  EXPECT_TRUE(actual[0]["width"].is_number_unsigned());
  EXPECT_TRUE(actual[0]["scale"].is_number_float());
  EXPECT_EQ(entries_json({}), nlohmann::json::array());
  EXPECT_EQ(entries_json({}).dump(), "[]");
}

}  // namespace
}  // namespace orvex
