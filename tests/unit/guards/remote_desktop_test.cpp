// Remote-desktop hiding at start-up: the kiosk hides over a remote session.
// (The page's switch is the bridge's command; the watchdog applies it.)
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
  RemoteDesktopHiding(state_, prefs_, desktop_, shell_).hide_at_startup();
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
  RemoteDesktopHiding(state_, prefs_, desktop_, shell_).hide_at_startup();
  EXPECT_TRUE(state_.hidden_for_remote);
}

}  // namespace
}  // namespace orvex
