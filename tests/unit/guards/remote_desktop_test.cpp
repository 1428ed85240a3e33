// Remote-desktop hiding: the page's switch is live at once and saved on a
// thread of its own; start-up hides the kiosk over a remote session.
#include "core/guards/remote_desktop.h"

#include "tests/unit/guards/guards_fixture.h"

namespace orvex {
namespace {

class RemoteDesktopTest : public test::GuardsFixture {
 protected:
  std::size_t hides() {
    std::size_t count = 0;
    for (const auto& entry : trace_.entries_of("window main")) count += entry == "hide" ? 1 : 0;
    return count;
  }
};

TEST_F(RemoteDesktopTest, TheSwitchIsLiveBeforeItsThreadStartsAndTheThreadSavesIt) {
  test::HeldSpawner spawner(thread_names_);
  RemoteDesktopHiding hiding(state_, prefs_, desktop_, shell_, spawner);
  hiding.switch_from_page(true);
  EXPECT_TRUE(state_.hide_on_rdp_on);
  EXPECT_FALSE(prefs_.load().hide_on_rdp);  // not saved yet
  ASSERT_EQ(spawner.held.size(), 1u);
  spawner.held[0]();
  EXPECT_TRUE(prefs_.load().hide_on_rdp);
  // Nothing is hidden or shown here: the watchdog applies the rule.
  desktop_.set_remote_session(true);
  EXPECT_EQ(hides(), 0u);
  EXPECT_FALSE(state_.hidden_for_remote);
}

TEST_F(RemoteDesktopTest, SwitchingOffKeepsTheOtherSettings) {
  write_prefs([](DisplayPrefs& p) {
    p.hide_on_rdp = true;
    p.placement = PlacementMode::kScreen;
    p.monitor = "\\\\.\\DISPLAY2";
  });
  state_.hide_on_rdp_on = true;
  {
    Spawner spawner(thread_names_, Spawner::Mode::kJoinOnDestruction);
    RemoteDesktopHiding hiding(state_, prefs_, desktop_, shell_, spawner);
    hiding.switch_from_page(false);
    EXPECT_FALSE(state_.hide_on_rdp_on);
  }
  const auto saved = prefs_.load();
  EXPECT_FALSE(saved.hide_on_rdp);
  EXPECT_EQ(saved.placement, PlacementMode::kScreen);
  EXPECT_EQ(saved.monitor, "\\\\.\\DISPLAY2");
}

struct StartupCase {
  std::string name;
  bool hide_on_rdp;
  bool remote;
  bool hidden_before;
  bool hidden_after;
  std::size_t hides;
};

class RemoteDesktopStartupTest : public RemoteDesktopTest,
                                 public ::testing::WithParamInterface<StartupCase> {};

TEST_P(RemoteDesktopStartupTest, StartUpHidesTheKioskOverARemoteSessionWhenTheSwitchIsOn) {
  const auto& c = GetParam();
  write_prefs([&](DisplayPrefs& p) { p.hide_on_rdp = c.hide_on_rdp; });
  desktop_.set_remote_session(c.remote);
  state_.hidden_for_remote = c.hidden_before;
  state_.hide_on_rdp_on = !c.hide_on_rdp;
  test::HeldSpawner spawner(thread_names_);
  RemoteDesktopHiding(state_, prefs_, desktop_, shell_, spawner).hide_at_startup();
  EXPECT_EQ(state_.hide_on_rdp_on, c.hide_on_rdp);
  EXPECT_EQ(state_.hidden_for_remote, c.hidden_after);
  EXPECT_EQ(hides(), c.hides);
  EXPECT_EQ(kiosk_->state().visible, c.hides == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteDesktopStartupTest,
    ::testing::Values(StartupCase{"OnOverRemoteDesktop", true, true, false, true, 1},
                      StartupCase{"OnAtTheConsole", true, false, false, false, 0},
                      StartupCase{"OffOverRemoteDesktop", false, true, false, false, 0},
                      StartupCase{"AlreadyHiddenIsNotHiddenAgain", true, true, true, true, 0}),
    [](const ::testing::TestParamInfo<StartupCase>& param_info) { return param_info.param.name; });

TEST_F(RemoteDesktopTest, StartUpWithoutAKioskWindowStillSetsTheFlag) {
  write_prefs([](DisplayPrefs& p) { p.hide_on_rdp = true; });
  desktop_.set_remote_session(true);
  shell_.destroy("main");
  test::HeldSpawner spawner(thread_names_);
  RemoteDesktopHiding(state_, prefs_, desktop_, shell_, spawner).hide_at_startup();
  EXPECT_TRUE(state_.hidden_for_remote);
}

}  // namespace
}  // namespace orvex
