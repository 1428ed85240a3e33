// The tray menu as start-up builds it from the saved preferences and the
// screens and adapters present at that moment.
#include <gtest/gtest.h>

#include "core/tray/tray_menu.h"
#include "tests/unit/tray/tray_fixture.h"

namespace orvex::test {
namespace {

using sim::make_screen;

// Screens are made as device name, width, height, then optionally x, y and scale; an omitted scale
// is 1, as the @1 fingerprints in the label test show.
const ScreenInfo kFullHd = make_screen(R"(\\.\DISPLAY1)", 1920, 1080);
const ScreenInfo kFourK = make_screen(R"(\\.\DISPLAY1)", 3840, 2160, 0, 0, 1.5);
// The 2560x720 shape the menu tags as the Edge, placed right of the 4K screen at x 3840.
const ScreenInfo kEdgeBeside4K = make_screen(R"(\\.\DISPLAY2)", 2560, 720, 3840, 0);
// A second ordinary screen beside kFullHd, so automatic mode without an Edge can still have two
// screens to choose from.
const ScreenInfo kSecondFullHd = make_screen(R"(\\.\DISPLAY2)", 1920, 1080, 1920, 0);
// Named like an Edge, but not of its size: still the automatic choice.
const ScreenInfo kNamedEdge = make_screen("XENEON EDGE", 1920, 480, 3840, 0);

const DisplayAdapter kIntel{"Intel(R) UHD Graphics 620", R"(\\.\DISPLAY1)", 1920, 1080, true, false};
// Here the second adapter drives the 2560x720 output.
const DisplayAdapter kNvidia{
    "NVIDIA GeForce RTX 3060 Laptop GPU", R"(\\.\DISPLAY2)", 2560, 720, false, false};

// One line per item: "[x]"/"[ ]" for check items, "---" for separators,
// "> " for the submenu and two blanks before its items; " (off)" marks a
// disabled item.
std::vector<std::string> describe(const TrayMenu& menu, const std::string& indent = "") {
  // Lines follow menu order, with a submenu's children inserted right after the submenu's own
  // line.
  std::vector<std::string> lines;
  for (const auto& item : menu) {
    std::string line = indent;
    switch (item.kind) {
      case TrayMenuItem::Kind::kSeparator:
        lines.push_back(indent + "---");
        // Separators have no id or label, so the rest of the line building is skipped.
        continue;
      case TrayMenuItem::Kind::kCheck:
        line += item.checked ? "[x] " : "[ ] ";
        break;
      case TrayMenuItem::Kind::kSubmenu:
        line += "> ";
        break;
      case TrayMenuItem::Kind::kPlain:
        break;
    }
    // Items without an id, such as the submenu, show only their quoted label.
    if (!item.id.empty()) line += item.id + " ";
    line += "\"" + item.label + "\"";
    if (!item.enabled) line += " (off)";
    lines.push_back(line);
    if (item.kind == TrayMenuItem::Kind::kSubmenu) {
      // The recursion adds two spaces of indent per submenu level.
      for (auto& child : describe(item.children, indent + "  ")) lines.push_back(child);
    }
  }
  return lines;
}

// Looks at the top level only; an item matches by id, or by label when it has no id, which is how
// the Show on submenu is found. The returned pointer points into menu, so menu must outlive it.
const TrayMenuItem* find(const TrayMenu& menu, const std::string& id_or_label) {
  for (const auto& item : menu) {
    if (item.id == id_or_label || (item.id.empty() && item.label == id_or_label)) return &item;
  }
  return nullptr;
}

class TrayMenuTest : public TrayWorld {
 protected:
  // EXPECT rather than ASSERT because GoogleTest's fatal assertions compile only in functions
  // returning void; after a failed start this still returns whatever menu the tray holds.
  TrayMenu built_menu() {
    EXPECT_TRUE(start()) << errors_.str();
    return tray_.menu();
  }
};

// With one screen there is nothing to choose between, so no Show on submenu; with one adapter
// there is no gpu-pin item.
TEST_F(TrayMenuTest, OneScreenAndOneGpuGiveTheShortMenuWithoutShowOnOrTheGpuItem) {
  screens_.set_screens(ScreenList{kFullHd});
  screens_.set_adapters(AdapterList{{"NVIDIA GeForce RTX 4070", R"(\\.\DISPLAY1)", 1920, 1080, true, false}});
  DisplayPrefs prefs;
  prefs.fullscreen = true;
  prefs.cursor_guard = false;
  save_prefs(prefs);

  // Automatic placement with no Edge keeps Fullscreen enabled, so the saved value shows as its
  // check mark.
  EXPECT_EQ(describe(built_menu()), (std::vector<std::string>{
                                        R"(show "Show Orvex")",
                                        R"(hide "Hide")",
                                        "---",
                                        R"([x] fullscreen "Fullscreen")",
                                        R"(place-auto "Automatic")",
                                        R"(place-phone "On my phone / tablet")",
                                        R"([ ] cursor-guard "Keep mouse on its screen")",
                                        R"([x] focus-guard "Keep games focused")",
                                        "---",
                                        R"(crash-log "Open crash log")",
                                        R"(restart "Restart")",
                                        R"(quit "Exit")",
                                    }));
  EXPECT_EQ(tray_.tooltip(), "Orvex");
  EXPECT_EQ(errors_.str(), "");
}

// An Edge under automatic placement disables Fullscreen and shows it unchecked; each screen label
// gives its position in the list, its size and a tag for the primary or Edge screen.
TEST_F(TrayMenuTest, TwoScreensOnHybridGraphicsGiveTheFullMenu) {
  screens_.set_screens(ScreenList{kFourK, kEdgeBeside4K});
  screens_.set_adapters(AdapterList{kIntel, kNvidia});
  DisplayPrefs prefs;
  prefs.gpu_pin = false;
  prefs.focus_guard = false;
  save_prefs(prefs);

  EXPECT_EQ(describe(built_menu()), (std::vector<std::string>{
                                        R"(show "Show Orvex")",
                                        R"(hide "Hide")",
                                        "---",
                                        R"~([ ] fullscreen "Fullscreen" (off))~",
                                        R"(> "Show on")",
                                        R"~(  mon:\\.\DISPLAY1 "Display 1 — 3840×2160 (primary)")~",
                                        R"~(  mon:\\.\DISPLAY2 "Display 2 — 2560×720 (Xeneon Edge)")~",
                                        R"(place-auto "Automatic")",
                                        R"(place-phone "On my phone / tablet")",
                                        R"([x] cursor-guard "Keep mouse on its screen")",
                                        R"([ ] focus-guard "Keep games focused")",
                                        R"~([ ] gpu-pin "Match render GPU to screen (next launch)")~",
                                        "---",
                                        R"(crash-log "Open crash log")",
                                        R"(restart "Restart")",
                                        R"(quit "Exit")",
                                    }));
}

// screens set to nullopt stands for a screen list that could not be read.
struct EnabledCase {
  std::string name;
  DisplayPrefs prefs;
  std::optional<ScreenList> screens;
  bool fullscreen_enabled;
  bool fullscreen_checked;
  // Nothing: no "Show on" submenu at all.
  std::optional<bool> show_on_enabled;
};

// Preferences with only placement, fullscreen and monitor set; everything else keeps its default.
DisplayPrefs with(PlacementMode placement, bool fullscreen,
                  std::optional<std::string> monitor = std::nullopt) {
  DisplayPrefs prefs;
  prefs.placement = placement;
  prefs.fullscreen = fullscreen;
  prefs.monitor = std::move(monitor);
  return prefs;
}

// The cases encode these rules: in automatic mode Fullscreen is enabled only with neither an
// Edge-sized screen nor one named like it, in phone mode never, in screen mode unless the saved
// screen is the Edge; a disabled item always shows unchecked. Show on exists only with two or more
// readable screens and is disabled in phone mode.
TEST_F(TrayMenuTest, FullscreenAndShowOnAreEnabledOnlyWhereTheyMatter) {
  const std::vector<EnabledCase> cases = {
      {"one screen, automatic, no Edge",
       with(PlacementMode::kAuto, true),
       ScreenList{kFullHd},
       true,
       true,
       {}},
      {"automatic without an Edge, saved off", with(PlacementMode::kAuto, false),
       ScreenList{kFullHd, kSecondFullHd}, true, false, true},
      {"automatic with an Edge", with(PlacementMode::kAuto, true), ScreenList{kFourK, kEdgeBeside4K}, false,
       false, true},
      {"automatic with a screen named like an Edge", with(PlacementMode::kAuto, true),
       ScreenList{kFourK, kNamedEdge}, false, false, true},
      {"phone, saved full screen", with(PlacementMode::kPhone, true), ScreenList{kFullHd, kSecondFullHd},
       false, false, false},
      {"phone on one screen", with(PlacementMode::kPhone, true), ScreenList{kFullHd}, false, false, {}},
      {"screen mode on the Edge", with(PlacementMode::kScreen, true, R"(\\.\DISPLAY2)"),
       ScreenList{kFourK, kEdgeBeside4K}, false, false, true},
      {"screen mode on the 4K screen beside an Edge", with(PlacementMode::kScreen, true, R"(\\.\DISPLAY1)"),
       ScreenList{kFourK, kEdgeBeside4K}, true, true, true},
      {"screen mode without a saved screen", with(PlacementMode::kScreen, true),
       ScreenList{kFourK, kEdgeBeside4K}, true, true, true},
      {"screens unreadable", with(PlacementMode::kAuto, true), std::nullopt, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screens_.set_screens(c.screens);
    save_prefs(c.prefs);
    // Built straight from the saved file and the current screens, without start, so each case sees
    // only its own inputs.
    const TrayMenu menu = build_tray_menu(read_tray_menu_inputs(prefs_, screens_));
    const auto* fullscreen = find(menu, "fullscreen");
    ASSERT_NE(fullscreen, nullptr);
    EXPECT_EQ(fullscreen->enabled, c.fullscreen_enabled);
    EXPECT_EQ(fullscreen->checked, c.fullscreen_checked);
    // Found by label because the submenu has no id.
    const auto* show_on = find(menu, "Show on");
    EXPECT_EQ(show_on != nullptr, c.show_on_enabled.has_value());
    if (show_on && c.show_on_enabled) {
      EXPECT_EQ(show_on->enabled, *c.show_on_enabled);
    }
  }
}

TEST_F(TrayMenuTest, ScreenItemsUseTheScreenIdsAndTheirTrayLabels) {
  // An Edge-shaped primary is labelled as the Edge only; two screens with the
  // same device name get "fp:" ids.
  screens_.set_screens(ScreenList{make_screen(R"(\\.\DISPLAY1)", 2560, 720),
                                  make_screen(R"(\\.\DISPLAY5)", 1920, 1080, -1920, 0),
                                  make_screen(R"(\\.\DISPLAY5)", 1280, 1024, 2560, 0, 1.25)});
  const TrayMenu menu = built_menu();
  const auto* show_on = find(menu, "Show on");
  ASSERT_NE(show_on, nullptr);
  EXPECT_EQ(describe(show_on->children), (std::vector<std::string>{
                                             R"~(mon:\\.\DISPLAY1 "Display 1 — 2560×720 (Xeneon Edge)")~",
                                             R"(mon:fp:1920x1080@1+-1920,0 "Display 2 — 1920×1080")",
                                             R"(mon:fp:1280x1024@1.25+2560,0 "Display 3 — 1280×1024")",
                                         }));
}

// Per the cases, the item appears only when one adapter has its fifth field set and another has
// both flags clear; two of the first kind, or a partner with the last flag set, are not enough.
TEST_F(TrayMenuTest, TheGpuItemNeedsAnIntegratedAndADiscreteAdapter) {
  struct Case {
    std::string name;
    std::optional<AdapterList> adapters;
    bool shown;
  };
  // Like the discrete adapter, but with the last flag set.
  const DisplayAdapter virtual_nvidia{"MttVDD NVIDIA GeForce RTX", R"(\\.\DISPLAY9)", 2560, 720, false, true};
  const std::vector<Case> cases = {
      {"Intel and NVIDIA", AdapterList{kIntel, kNvidia}, true},
      {"AMD integrated and discrete",
       AdapterList{{"AMD Radeon(TM) Graphics", "a", 0, 0, true, false},
                   {"AMD Radeon RX 7800 XT", "b", 0, 0, false, false}},
       true},
      {"one NVIDIA card", AdapterList{kNvidia}, false},
      {"two integrated outputs", AdapterList{kIntel, kIntel}, false},
      {"a discrete GPU only behind a virtual display", AdapterList{kIntel, virtual_nvidia}, false},
      {"adapters unreadable", std::nullopt, false},
  };
  screens_.set_screens(ScreenList{kFullHd});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screens_.set_adapters(c.adapters);
    // Rebuilt per case from the newly set adapters; nothing is saved, so gpu_pin keeps its
    // default.
    const TrayMenu menu = build_tray_menu(read_tray_menu_inputs(prefs_, screens_));
    const auto* item = find(menu, "gpu-pin");
    EXPECT_EQ(item != nullptr, c.shown);
    if (item) {
      EXPECT_TRUE(item->checked);  // gpu_pin defaults to on
    }
  }
}

// A tray that cannot be built makes start fail with one line on the error stream: a fixed prefix,
// the tray's message and a newline.
TEST_F(TrayMenuTest, AFailedBuildIsReportedOnTheErrorStreamAndNothingElse) {
  screens_.set_screens(ScreenList{kFullHd});
  tray_.fail_next_build("org.kde.StatusNotifierWatcher was not provided by any .service files");
  EXPECT_FALSE(start());
  EXPECT_EQ(
      errors_.str(),
      "failed to build tray icon: org.kde.StatusNotifierWatcher was not provided by any .service files\n");
  // No menu is left in place after the failure.
  EXPECT_FALSE(tray_.built());
  // Reported on the error stream only: no log line, and nothing was acted on.
  EXPECT_TRUE(trace_.entries_of("log").empty());
  EXPECT_TRUE(trace_.entries_of("actions").empty());
}

}  // namespace
}  // namespace orvex::test
