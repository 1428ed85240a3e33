// The search overlay: where it sits, how it opens, resizes and closes, and
// what it does when it cannot be built.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/aux_windows/overlay_geometry.h"
#include "core/aux_windows/search_overlay.h"
#include "core/backend/port_holder_check.h"
#include "core/gpu/launch_arguments.h"
#include "platform/sim/sim_net.h"
#include "platform/sim/sim_recording_opener.h"
#include "tests/support/recording_log.h"
#include "tests/unit/aux_windows/aux_fixture.h"

namespace orvex::test {
namespace {

using sim::make_screen;

// The expected anchors put x at the logical screen centre less 340 (half the 680 bar) and y at
// 0.22 of the logical height. For 1920 x 1080 that is 960-340 = 620 and 237.6. Sizes and origins
// are divided by the scale first, so 2560 x 1440 at 1.25 becomes 2048 x 1152, giving 684 and
// 253.44.
TEST(OverlayGeometry, AnchorIsCentredForTheBarAndAFifthOfTheScreenDown) {
  struct Case {
    std::string name;
    std::optional<ScreenInfo> primary;
    LogicalPosition anchor;
  };
  // A screen at -3840,-2160 at scale 2 has the logical origin -1920,-1080. Its anchor is therefore
  // -1920+620 = -1300 and -1080+237.6 = -842.4. With no primary screen the anchor falls back to
  // 200,200.
  const std::vector<Case> cases = {
      {"1920 x 1080 at scale 1", make_screen("a", 1920, 1080), {620, 237.6}},
      {"3840 x 2160 at scale 2", make_screen("a", 3840, 2160, 0, 0, 2), {620, 237.6}},
      {"2560 x 1440 at scale 1.25", make_screen("a", 2560, 1440, 0, 0, 1.25), {684, 253.44}},
      {"left of the main screen", make_screen("a", 1920, 1080, -1920, 0), {-1300, 237.6}},
      {"above, at scale 2", make_screen("a", 3840, 2160, -3840, -2160, 2), {-1300, -842.4}},
      {"no primary screen", std::nullopt, {200, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LogicalPosition anchor = overlay_anchor(c.primary);
    EXPECT_DOUBLE_EQ(anchor.x, c.anchor.x);
    EXPECT_DOUBLE_EQ(anchor.y, c.anchor.y);
  }
}

// Heights up to 200 keep the 680 width, and anything above uses 780. The position then moves left
// by half the extra 100, from 620 to 570, so the centre stays at anchor.x + 340 and the top edge
// stays at anchor.y.
TEST(OverlayGeometry, TheWidthFollowsTheHeightAndTheTopEdgeAndCentreLineStay) {
  struct Case {
    double height;
    double width;
    double x;
  };
  const LogicalPosition anchor{620, 237.6};
  for (const Case& c :
       std::vector<Case>{{64, 680, 620}, {200, 680, 620}, {200.5, 780, 570}, {620, 780, 570}}) {
    SCOPED_TRACE(c.height);
    const LogicalSize size = overlay_size_for_height(c.height);
    EXPECT_EQ(size, (LogicalSize{c.width, c.height}));
    const LogicalPosition position = overlay_position(anchor, size);
    EXPECT_DOUBLE_EQ(position.x, c.x);
    EXPECT_DOUBLE_EQ(position.y, anchor.y);
    // This is the centre-line check: 570 + 780/2 = 960 = 620 + 340.
    EXPECT_DOUBLE_EQ(position.x + size.width / 2, anchor.x + 340);
  }
}

class SearchOverlayTest : public AuxWorld {
 protected:
  // Pointing APPDATA inside the temporary folder gives the build-failure text a folder of its own.
  SearchOverlayTest() { env_.set("APPDATA", dir_.path() + "/state"); }
  // Beside the crash log, in the user's own folder.
  std::string error_file() const {
    // The failure text goes under APPDATA in the com.lanterbrook.orvex folder. The shared temp
    // file below has the same name, and the tests check that it stays untouched.
    return dir_.path() + "/state/com.lanterbrook.orvex/orvex-spotlight-error.txt";
  }
  std::string shared_temp_file() const { return folders_.temp() + "/orvex-spotlight-error.txt"; }

  // Built with only the first five ports; its page is served on port 3030, as the first-open test
  // shows.
  SearchOverlay overlay_{OverlayPorts{shell_, screens_, folders_, files_, render_gpu_}};
};

// Screen a, at the origin, supplies the anchor. Its 3840 x 2160 at scale 2 is 1920 x 1080 logical,
// so the anchor is 620,237.6. The position is given at creation, so unlike the login window no
// move is traced.
TEST_F(SearchOverlayTest, TheFirstOpenBuildsTheFramelessOverlayAtTheAnchor) {
  screens_.set_screens(
      ScreenList{make_screen("b", 2560, 720, -2560, 0), make_screen("a", 3840, 2160, 0, 0, 2)});
  overlay_.open();
  auto window = shell_.sim_window("spotlight");
  ASSERT_NE(window, nullptr);
  const WindowOptions& options = window->options();
  EXPECT_EQ(options.title, "Orvex Search");
  EXPECT_EQ(std::get<std::string>(options.content), "http://127.0.0.1:3030/spotlight?frameless=1");
  EXPECT_EQ(options.inner_size, (LogicalSize{680, 64}));
  ASSERT_TRUE(options.position);
  EXPECT_DOUBLE_EQ(options.position->x, 620);
  EXPECT_DOUBLE_EQ(options.position->y, 237.6);
  EXPECT_FALSE(options.resizable);
  EXPECT_FALSE(options.decorations);
  EXPECT_TRUE(options.always_on_top);
  EXPECT_TRUE(options.skip_taskbar);
  EXPECT_TRUE(options.visible);
  EXPECT_TRUE(options.focused);
  EXPECT_FALSE(options.fullscreen);
  EXPECT_EQ(options.background, (Rgba{15, 16, 18, 255}));
  EXPECT_FALSE(options.init_script.has_value());
  EXPECT_EQ(options.browser_arguments, launch_arguments(std::nullopt));
  EXPECT_TRUE(options.on_navigation);
  EXPECT_TRUE(options.on_focus_changed);
  // At scale 2 the logical anchor is twice as far in physical pixels.
  EXPECT_EQ(window->outer_position(), (PhysicalPosition{1240, 475}));
  // Position and size come with the options, so no window operation follows creation; the physical
  // y is 475.2 rounded.
  EXPECT_EQ(ops("spotlight"), std::vector<std::string>{});
}

// Reopening moves to an anchor taken from the current screen, then collapses to 680 x 64, shows,
// raises above other windows and focuses. The script replaces the location only when the page
// lacks a .spotlight element, so the search page itself is not reloaded.
TEST_F(SearchOverlayTest, OpeningAgainReusesTheWindowCollapsedAtTheAnchorAndReloadsOnlyAForeignPage) {
  overlay_.open();
  ASSERT_EQ(shell_.navigate("spotlight", "orvex-app:spotlight-expand"), NavigationDecision::kRefuse);
  ASSERT_EQ(shell_.navigate("spotlight", "http://127.0.0.1:3030/error"), NavigationDecision::kAllow);
  // The primary screen changed meanwhile: the anchor is taken afresh.
  screens_.set_screens(ScreenList{make_screen("a", 2560, 1440, 0, 0, 1.25)});
  // The 2560 x 1440 screen at scale 1.25 gives the anchor 684,253.44.
  trace_.clear();
  overlay_.open();
  EXPECT_EQ(creations("spotlight"), 0);
  EXPECT_EQ(ops("spotlight"), (std::vector<std::string>{"move logical 684,253.44", "size 680x64", "show",
                                                        "always on top on", "focus"}));
  EXPECT_EQ(trace_.entries_of("script spotlight"),
            std::vector<std::string>{"if (!document.querySelector('.spotlight')) "
                                     "location.replace('http://127.0.0.1:3030/spotlight?frameless=1');"});
  // The script comes between the resize and the show.
  const auto all = trace_.entries();
  // Gives the index of an entry in the full trace; entries carry their source as a prefix, as in
  // "window spotlight: ...".
  const auto position_of = [&](const std::string& entry) {
    return std::find(all.begin(), all.end(), entry) - all.begin();
  };
  EXPECT_LT(position_of("window spotlight: size 680x64"),
            position_of("script spotlight: " + overlay_reload_script(3030)));
  EXPECT_LT(position_of("script spotlight: " + overlay_reload_script(3030)),
            position_of("window spotlight: show"));
}

// The second open reuses the first window instead of building another.
TEST_F(SearchOverlayTest, OpeningTwiceBuildsOneWindow) {
  overlay_.open();
  overlay_.open();
  EXPECT_EQ(creations("spotlight"), 1);
}

// The orvex-app scheme matches in any case, and a query or fragment is ignored. The command name
// itself must be exact and lower-case, with no authority slashes. Any other orvex-app command,
// another scheme, or a page off the overlay's origin is refused with no window operation, while
// the overlay's own page loads.
TEST_F(SearchOverlayTest, OnlyItsOwnCommandsAreRefusedAndActedOn) {
  struct Case {
    std::string url;
    NavigationDecision decision;
    std::vector<std::string> ops;
  };
  const auto refuse = NavigationDecision::kRefuse;
  const auto allow = NavigationDecision::kAllow;
  // Expand resizes to 780 x 620 and then moves to 570,237.6, so the centre line stays put.
  // Collapse does the reverse. Close hides and collapses without moving.
  const std::vector<Case> cases = {
      {"orvex-app:spotlight-expand", refuse, {"size 780x620", "move logical 570,237.6"}},
      {"orvex-app:spotlight-collapse", refuse, {"size 680x64", "move logical 620,237.6"}},
      {"orvex-app:spotlight-close", refuse, {"hide", "size 680x64"}},
      {"ORVEX-APP:spotlight-close?from=page#x", refuse, {"hide", "size 680x64"}},
      {"orvex-app:twitch-login", refuse, {}},
      {"orvex-app:restart", refuse, {}},
      {"orvex-app:Spotlight-Close", refuse, {}},
      {"orvex-app:spotlight-close%20", refuse, {}},
      {"orvex-app://spotlight-close", refuse, {}},
      {"orvex-app:", refuse, {}},
      {"orvex-home:return", refuse, {}},
      {"http://127.0.0.1:3030/spotlight?frameless=1", allow, {}},
      {"https://example.com/", refuse, {}},
      {"mailto:someone@example.com", refuse, {}},
      {"no scheme at all", refuse, {}},
  };
  overlay_.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    trace_.clear();
    EXPECT_EQ(overlay_.decide_navigation(c.url), c.decision);
    EXPECT_EQ(ops("spotlight"), c.ops);
  }
}

// Before the first open there is no window, so commands and a lost focus trace nothing at all.
TEST_F(SearchOverlayTest, CommandsWithoutTheWindowDoNothing) {
  for (const std::string url : {"orvex-app:spotlight-expand", "orvex-app:spotlight-close"}) {
    EXPECT_EQ(overlay_.decide_navigation(url), NavigationDecision::kRefuse);
  }
  overlay_.on_focus_changed(false);
  EXPECT_EQ(trace_.entries(), std::vector<std::string>{});
}

TEST_F(SearchOverlayTest, LosingTheFocusHidesItAndTheNextOpenBringsItBackCollapsed) {
  overlay_.open();
  ASSERT_EQ(shell_.navigate("spotlight", "orvex-app:spotlight-expand"), NavigationDecision::kRefuse);
  trace_.clear();
  shell_.report_focus("spotlight", true);
  EXPECT_EQ(ops("spotlight"), std::vector<std::string>{});
  shell_.report_focus("spotlight", false);
  // Hidden and collapsed, left where it was.
  EXPECT_EQ(ops("spotlight"), (std::vector<std::string>{"hide", "size 680x64"}));
  auto window = shell_.sim_window("spotlight");
  EXPECT_FALSE(window->state().visible);
  EXPECT_EQ(window->outer_position(), (PhysicalPosition{570, 238}));
  EXPECT_EQ(window->state().width, 680u);

  trace_.clear();
  overlay_.open();
  EXPECT_TRUE(window->state().visible);
  EXPECT_EQ(window->outer_position(), (PhysicalPosition{620, 238}));
  EXPECT_EQ((std::pair{window->state().width, window->state().height}), (std::pair{680u, 64u}));
}

// The older, longer text is replaced whole rather than overwritten in part. The file of the same
// name in the shared temp folder is neither used nor changed.
TEST_F(SearchOverlayTest, ABuildFailureLeavesItsTextBesideTheCrashLogAndTheNextOpenTriesAgain) {
  std::filesystem::create_directories(dir_.path() + "/state/com.lanterbrook.orvex");
  write_file(error_file(), "an older and much longer error text from an earlier run");
  // Another user took the name in the shared temporary folder first.
  write_file(shared_temp_file(), "another user's file");
  shell_.fail_next_create("spotlight", "WebView2 runtime not found");
  overlay_.open();
  EXPECT_EQ(shell_.sim_window("spotlight"), nullptr);
  EXPECT_EQ(read_file(error_file()), "WebView2 runtime not found");
  EXPECT_EQ(read_file(shared_temp_file()), "another user's file");

  overlay_.open();
  EXPECT_NE(shell_.sim_window("spotlight"), nullptr);
  // The failed attempt is not counted, so one window exists after the retry.
  EXPECT_EQ(creations("spotlight"), 1);
}

// Without APPDATA there is no folder for the text, and the text is not written to the shared temp
// folder instead.
TEST_F(SearchOverlayTest, WithoutALogFolderTheTextIsDropped) {
  env_.unset("APPDATA");
  shell_.fail_next_create("spotlight", "no webview");
  overlay_.open();
  EXPECT_FALSE(std::filesystem::exists(error_file()));
  EXPECT_FALSE(std::filesystem::exists(shared_temp_file()));
  EXPECT_EQ(shell_.sim_window("spotlight"), nullptr);
}

// A single screen away from the origin gives no primary screen, so the overlay falls back to the
// logical position 200,200.
TEST_F(SearchOverlayTest, WithoutAPrimaryScreenItOpensAt200By200) {
  screens_.set_screens(ScreenList{make_screen("a", 1920, 1080, 100, 100)});
  overlay_.open();
  auto window = shell_.sim_window("spotlight");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->options().position, (LogicalPosition{200, 200}));
}

// The overlay follows the backend's port and stays on its origin.
class SearchOverlayOnItsBackendTest : public AuxWorld {
 protected:
  // The constructor body runs after every member, so the overlay already exists when it is
  // switched to port 3031 and that port is set listening.
  SearchOverlayOnItsBackendTest() {
    overlay_.use_backend_port(3031);
    net_.set_port(3031, sim::SimPort::kListening);
  }
  sim::SimClock clock_{sim::filetime_from_utc(2026, 12, 1)};
  sim::SimNet net_{trace_, clock_};
  RecordingLog log_;
  // The port check reads the simulated network and writes to this RecordingLog, which hides the
  // fixture's log_.
  PortHolderCheck holders_{net_, log_};
  sim::RecordingOpener opener_;
  // The last three ports are the opener, a port left null, and the holder check.
  SearchOverlay overlay_{
      OverlayPorts{shell_, screens_, folders_, files_, render_gpu_, &opener_, nullptr, &holders_}};
};

// After use_backend_port, the page, the one loopback port the window may reach and the reload
// script all use 3031.
TEST_F(SearchOverlayOnItsBackendTest, TheSearchPageComesFromTheBackendsPort) {
  overlay_.open();
  auto window = shell_.sim_window("spotlight");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::get<std::string>(window->options().content), "http://127.0.0.1:3031/spotlight?frameless=1");
  EXPECT_EQ(window->options().loopback_ports,
            std::optional<std::vector<std::uint16_t>>(std::vector<std::uint16_t>{3031}));
  EXPECT_TRUE(window->options().reputation_checking);
  EXPECT_EQ(window->state().url, "http://127.0.0.1:3031/spotlight?frameless=1");
  trace_.clear();
  overlay_.open();
  EXPECT_EQ(trace_.entries_of("script spotlight"),
            std::vector<std::string>{"if (!document.querySelector('.spotlight')) "
                                     "location.replace('http://127.0.0.1:3031/spotlight?frameless=1');"});
}

TEST_F(SearchOverlayOnItsBackendTest, PagesOffTheBackendsOriginGoToTheBrowserOrNowhere) {
  struct Case {
    std::string url;
    NavigationDecision decision;
    std::vector<std::string> opened;
  };
  const auto refuse = NavigationDecision::kRefuse;
  const auto allow = NavigationDecision::kAllow;
  const std::vector<Case> cases = {
      {"http://127.0.0.1:3031/result?id=1", allow, {}},
      {"https://example.com/a b", refuse, {"https://example.com/a%20b"}},
      {"mailto:someone@example.com", refuse, {"mailto:someone@example.com"}},
      // The fixed port of old, other loopback pages and the shell's own
      // schemes stay out.
      {"http://127.0.0.1:3030/spotlight?frameless=1", refuse, {}},
      {"http://localhost:3031/", refuse, {}},
      {"https://127.0.0.1:3031/", refuse, {}},
      {"data:text/html,<p>fake</p>", refuse, {}},
      {"blob:https://example.com/1", refuse, {}},
      {"file:///etc/passwd", refuse, {}},
      {"javascript:alert(1)", refuse, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    opener_.opened.clear();
    EXPECT_EQ(overlay_.decide_navigation(c.url), c.decision);
    EXPECT_EQ(opener_.opened, c.opened);
  }
}

// When another user holds the port, even the backend's own page is refused and open builds no
// window. The log names the held port.
TEST_F(SearchOverlayOnItsBackendTest, ThePortHeldByAnotherUserShowsNothing) {
  net_.set_holder(3031, PortHolder::kAnotherUser);
  EXPECT_EQ(overlay_.decide_navigation("http://127.0.0.1:3031/spotlight?frameless=1"),
            NavigationDecision::kRefuse);
  overlay_.open();
  EXPECT_EQ(shell_.sim_window("spotlight"), nullptr);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"backend port 3031 is held by another user"});
}

}  // namespace
}  // namespace orvex::test
