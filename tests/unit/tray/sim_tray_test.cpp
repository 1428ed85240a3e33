// The simulated tray behaves like the desktop trays where the shell can tell
// the difference: check items flip their own mark before the choice is
// reported, and items that are disabled or inside a disabled submenu cannot
// be chosen.
#include <gtest/gtest.h>

#include "platform/sim/sim_tray.h"

namespace orvex::sim {
namespace {

// The label copies the id, so ids read the same in the menu and in the choices recorded.
TrayMenuItem item(TrayMenuItem::Kind kind, std::string id, bool enabled = true, bool checked = false) {
  TrayMenuItem result;
  result.kind = kind;
  result.id = std::move(id);
  result.label = result.id;
  result.enabled = enabled;
  result.checked = checked;
  return result;
}

class SimTrayTest : public ::testing::Test {
 protected:
  // The menu holds a plain item, a checked check item, a disabled item, a separator, a disabled
  // submenu and an enabled submenu, each submenu with one child. The callback adds the check mark
  // as tray_.checked(id) reports it at the moment the choice arrives; items without a mark get
  // none.
  void build() {
    using Kind = TrayMenuItem::Kind;
    TrayMenuItem closed_submenu = item(Kind::kSubmenu, "", false);
    closed_submenu.children.push_back(item(Kind::kPlain, "in-closed"));
    TrayMenuItem open_submenu = item(Kind::kSubmenu, "");
    open_submenu.children.push_back(item(Kind::kPlain, "in-open"));
    TrayIconOptions options;
    options.tooltip = "Orvex";
    options.menu = {item(Kind::kPlain, "plain"),
                    item(Kind::kCheck, "check", true, true),
                    item(Kind::kPlain, "off", false),
                    item(Kind::kSeparator, ""),
                    closed_submenu,
                    open_submenu};
    options.on_menu_event = [this](const std::string& id) {
      chosen_.push_back(id + (tray_.checked(id) ? (*tray_.checked(id) ? " [x]" : " [ ]") : ""));
    };
    // build returns no value on success and the error text on failure.
    ASSERT_EQ(tray_.build(std::move(options)), std::nullopt);
  }

  SimTrace trace_;
  SimTray tray_{trace_};
  std::vector<std::string> chosen_;
};

TEST_F(SimTrayTest, ACheckItemShowsItsFlippedMarkWhenTheChoiceArrives) {
  build();
  // The check item starts checked. Its first choice flips it before the callback runs, so the
  // callback sees "[ ]"; the second choice shows "[x]" again.
  ASSERT_TRUE(tray_.choose("check"));
  ASSERT_TRUE(tray_.choose("check"));
  EXPECT_EQ(chosen_, (std::vector<std::string>{"check [ ]", "check [x]"}));
}

TEST_F(SimTrayTest, OnlyReachableEnabledItemsCanBeChosen) {
  build();
  // The disabled item, the child of the disabled submenu, the empty id and an unknown id are all
  // refused, and none of them reaches the callback.
  for (const std::string id : {"off", "in-closed", "", "missing"}) {
    EXPECT_FALSE(tray_.choose(id)) << id;
  }
  EXPECT_TRUE(tray_.choose("in-open"));
  EXPECT_TRUE(tray_.choose("plain"));
  EXPECT_EQ(chosen_, (std::vector<std::string>{"in-open", "plain"}));
}

TEST_F(SimTrayTest, AFailedBuildLeavesNoIconAndNothingToChoose) {
  // Only the next build fails, returning the given message; the build that follows succeeds.
  tray_.fail_next_build("no status notifier host");
  EXPECT_EQ(tray_.build({}), "no status notifier host");
  EXPECT_FALSE(tray_.built());
  EXPECT_FALSE(tray_.choose("plain"));
  build();
  EXPECT_TRUE(tray_.built());
}

}  // namespace
}  // namespace orvex::sim
