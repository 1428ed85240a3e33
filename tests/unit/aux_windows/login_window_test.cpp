// The streaming-service login window: geometry, at most one window, the
// sign-in watcher and what happens once the user has signed in.
#include <gtest/gtest.h>

#include "core/aux_windows/login_geometry.h"
#include "core/aux_windows/login_window.h"
#include "core/aux_windows/sign_in_watcher.h"
#include "core/gpu/launch_arguments.h"
#include "core/log/fatal_error.h"
#include "core/ports/opener.h"
#include "orvex/build_settings.h"
#include "platform/sim/sim_recording_opener.h"
#include "tests/unit/aux_windows/aux_fixture.h"

namespace orvex::test {
namespace {

using sim::make_screen;

// The tests expect this script to run in the window labelled "main" once for each completed
// sign-in; the try/catch swallows anything the page's listeners throw.
constexpr char kLoginEventScript[] =
    "try{window.dispatchEvent(new CustomEvent('orvex:twitch-login'))}catch(e){}";

// The expected values fit a fixed width of 520 and a height equal to the logical screen height
// less 80, kept within 480 to 800, centred on the screen. For 1366 x 768 the height is 688, x is
// (1366-520)/2 = 423 and y is (768-688)/2 = 40. For 1000 x 500 the height 420 is raised to 480, so
// y is 10.
TEST(LoginGeometry, CentredOnThePrimaryScreenAndKeptBetween480And800High) {
  struct Case {
    std::string name;
    std::optional<ScreenInfo> primary;
    LoginGeometry expected;
  };
  // Physical sizes are divided by the scale first. So 2000 x 1000 at scale 2 gives the same result
  // as 1000 x 500. Likewise 3840 x 2160 at 1.5 is 2560 x 1440, which gives x 1020 and y
  // (1440-800)/2 = 320. A screen origin at -1920 shifts x to -1920+700 = -1220. With no primary
  // screen the window falls back to 200,100.
  const std::vector<Case> cases = {
      {"1920 x 1080", make_screen("a", 1920, 1080), {{700, 140}, {520, 800}}},
      {"1366 x 768", make_screen("a", 1366, 768), {{423, 40}, {520, 688}}},
      {"500 logical pixels high", make_screen("a", 1000, 500), {{240, 10}, {520, 480}}},
      {"500 logical pixels high at scale 2", make_screen("a", 2000, 1000, 0, 0, 2), {{240, 10}, {520, 480}}},
      {"3840 x 2160 at scale 1.5", make_screen("a", 3840, 2160, 0, 0, 1.5), {{1020, 320}, {520, 800}}},
      {"left of the main screen", make_screen("a", 1920, 1080, -1920, 0), {{-1220, 140}, {520, 800}}},
      {"no primary screen", std::nullopt, {{200, 100}, {520, 800}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoginGeometry geometry = login_geometry(c.primary);
    EXPECT_DOUBLE_EQ(geometry.position.x, c.expected.position.x);
    EXPECT_DOUBLE_EQ(geometry.position.y, c.expected.position.y);
    EXPECT_DOUBLE_EQ(geometry.size.width, c.expected.size.width);
    EXPECT_DOUBLE_EQ(geometry.size.height, c.expected.size.height);
  }
}

TEST(SignInWatcher, TheHostsComeFromTheBareDomain) {
  const StreamingHosts hosts = streaming_hosts("twitch.tv");
  EXPECT_EQ(hosts.bare, "twitch.tv");
  EXPECT_EQ(hosts.www, "www.twitch.tv");
  EXPECT_EQ(hosts.m, "m.twitch.tv");
  // The sign-in page is the login path on the www host, and always over https.
  EXPECT_EQ(sign_in_address(hosts), "https://www.twitch.tv/login");
  EXPECT_EQ(built_in_streaming_hosts().www, "www." + std::string(build::kStreamingDomain));
}

// Host comparison ignores case and an explicit port 443, but paths are compared as written. So
// /Login and the percent-encoded /%6Cogin do not match the login prefix and count as leaving
// sign-in. Prefix matching is plain, so /loginx is still allowed.
TEST(SignInWatcher, JudgesEveryNavigationOfTheLoginWindow) {
  struct Case {
    std::string url;
    SignInStep step;
  };
  const auto refuse = SignInStep::kRefuse;
  const auto allow = SignInStep::kAllow;
  const auto complete = SignInStep::kComplete;
  const auto hand_off = SignInStep::kHandOff;
  const std::vector<Case> cases = {
      // The service leaves its sign-in pages: signed in.
      {"https://m.twitch.tv/", complete},
      {"https://m.twitch.tv", complete},
      {"https://www.twitch.tv/", complete},
      {"https://twitch.tv/directory/following", complete},
      {"https://www.twitch.tv/?no-reload=true", complete},
      {"https://WWW.Twitch.TV/", complete},
      {"https://www.twitch.tv:443/", complete},
      {"https://www.twitch.tv/Login", complete},
      {"https://www.twitch.tv/%6Cogin", complete},
      // Still signing in: plain prefixes, with or without a slash after them.
      {"https://www.twitch.tv/login", allow},
      {"https://www.twitch.tv/login?redirect_on_login=/", allow},
      {"https://www.twitch.tv/loginx", allow},
      {"https://m.twitch.tv/signup", allow},
      {"https://twitch.tv/passport-callback?code=abc", allow},
      {"https://www.twitch.tv/passport/whatever", allow},
      // The sign-in helpers' hosts load; every other site goes to the
      // system's browser; the services on this machine are never shown.
      {"https://passport.twitch.tv/", allow},
      {"https://id.twitch.tv/oauth2/authorize", allow},
      {"https://ID.Twitch.TV/oauth2/authorize", allow},
      {"https://accounts.google.com/o/oauth2/v2/auth", allow},
      {"https://www.twitch.tv.example.com/", hand_off},
      {"https://evil.example/twitch-login", hand_off},
      {"https://accounts.google.com.evil.example/", hand_off},
      {"https://sub.passport.twitch.tv/", hand_off},
      {"https://127.0.0.1/", refuse},
      {"https://127.0.0.1:3030/", refuse},
      {"https://localhost/", refuse},
      {"https://[::1]/", refuse},
      {"https://0.0.0.0/", refuse},
      {"https://2130706433/", refuse},
      // Anything but https does not happen.
      {"http://www.twitch.tv/", refuse},
      {"http://m.twitch.tv/login", refuse},
      {"HTTP://example.com/", refuse},
      {"javascript:alert(1)", refuse},
      {"about:blank", refuse},
      {"orvex-app:twitch-login", refuse},
      {"", refuse},
      {"not a url", refuse},
  };
  StreamingHosts hosts = streaming_hosts("twitch.tv");
  // host_list trims spaces, lowercases and drops empty items, so this list yields id.twitch.tv,
  // passport.twitch.tv and accounts.google.com.
  hosts.sign_in_helpers = host_list(" id.twitch.tv,PASSPORT.twitch.tv ,, accounts.google.com,");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(judge_sign_in_navigation(c.url, hosts, nullptr), c.step);
  }
}

// All three hosts derive from the one domain passed in, so under example.tv the twitch.tv hosts
// are just another site and are handed off.
TEST(SignInWatcher, AnotherBuildDomainMovesAllThreeHosts) {
  const StreamingHosts hosts = streaming_hosts("example.tv");
  EXPECT_EQ(judge_sign_in_navigation("https://m.example.tv/", hosts, nullptr), SignInStep::kComplete);
  EXPECT_EQ(judge_sign_in_navigation("https://example.tv/home", hosts, nullptr), SignInStep::kComplete);
  EXPECT_EQ(judge_sign_in_navigation("https://m.twitch.tv/", hosts, nullptr), SignInStep::kHandOff);
}

TEST(SignInWatcher, TheBuiltInHostsCarryTheBuildsSignInHelpers) {
  // The built-in helpers are the build's comma-separated list run through host_list.
  EXPECT_EQ(built_in_streaming_hosts().sign_in_helpers, host_list(build::kSignInHosts));
  EXPECT_EQ(host_list(" a.example ,B.example,,"), (std::vector<std::string>{"a.example", "b.example"}));
}

// The service's hosts with the sign-in helper the tests use.
StreamingHosts twitch_hosts() {
  // Only id.twitch.tv is a helper here, unlike the longer list in the navigation table.
  StreamingHosts hosts = streaming_hosts("twitch.tv");
  hosts.sign_in_helpers = {"id.twitch.tv"};
  return hosts;
}

// Each test starts with a window labelled "main" already built, since a completed sign-in
// evaluates its script in that window.
class LoginWindowTest : public AuxWorld {
 protected:
  LoginWindowTest() { shell_.create_window(kiosk_options()); }

  static WindowOptions kiosk_options() {
    WindowOptions options;
    options.label = "main";
    return options;
  }

  // The ports are members of the base fixture, and base members are built before this one.
  LoginWindow login_{LoginWindowPorts{shell_, screens_, log_, spawner_, render_gpu_, nullptr}, twitch_hosts(),
                     kLoginEventScript};
};

// The window is created with its centred position and then moved there once more. So after the
// clear, that move is the only traced operation. The 1366 x 768 screen gives 423,40 and 520 x 688.
TEST_F(LoginWindowTest, OpensAnOrdinaryWindowOnTheSignInPageAndPlacesItOnceMore) {
  screens_.set_screens(ScreenList{make_screen("a", 1366, 768)});
  trace_.clear();
  login_.open();
  auto window = shell_.sim_window("twitch-login");
  ASSERT_NE(window, nullptr);
  const WindowOptions& options = window->options();
  EXPECT_EQ(options.title, "Twitch");
  EXPECT_EQ(std::get<std::string>(options.content), "https://www.twitch.tv/login");
  EXPECT_EQ(options.inner_size, (LogicalSize{520, 688}));
  EXPECT_EQ(options.position, (LogicalPosition{423, 40}));
  EXPECT_TRUE(options.always_on_top);
  EXPECT_TRUE(options.resizable);
  EXPECT_TRUE(options.decorations);
  EXPECT_FALSE(options.skip_taskbar);
  EXPECT_TRUE(options.visible);
  EXPECT_TRUE(options.focused);
  EXPECT_EQ(options.background, (Rgba{14, 14, 16, 255}));
  EXPECT_FALSE(options.init_script.has_value());
  // These are the arguments launch_arguments gives for no value, which matches the fixture's
  // render_gpu_, never computed.
  EXPECT_EQ(options.browser_arguments, launch_arguments(std::nullopt));
  EXPECT_TRUE(options.on_navigation);
  EXPECT_EQ(ops("twitch-login"), std::vector<std::string>{"move logical 423,40"});
  EXPECT_EQ(log_.lines(), std::vector<std::string>{});
}

// A second open neither rebuilds nor reloads the window; it only shows and focuses it. The page
// the user reached (step=2) therefore stays loaded.
TEST_F(LoginWindowTest, OpeningWhileOpenBringsTheOneWindowToTheFront) {
  login_.open();
  ASSERT_EQ(shell_.navigate("twitch-login", "https://www.twitch.tv/login?step=2"),
            NavigationDecision::kAllow);
  trace_.clear();
  login_.open();
  login_.open();
  EXPECT_EQ(creations("twitch-login"), 0);
  EXPECT_EQ(ops("twitch-login"), (std::vector<std::string>{"show", "focus", "show", "focus"}));
  EXPECT_EQ(shell_.sim_window("twitch-login")->state().url, "https://www.twitch.tv/login?step=2");
}

// The failure is logged under the window's label and no window is kept, so the next open builds
// again.
TEST_F(LoginWindowTest, ABuildFailureIsLoggedAndTheNextOpenTriesAgain) {
  shell_.fail_next_create("twitch-login", "WebView2 runtime not found");
  login_.open();
  EXPECT_EQ(shell_.sim_window("twitch-login"), nullptr);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"twitch-login window failed: WebView2 runtime not found"});
  login_.open();
  EXPECT_NE(shell_.sim_window("twitch-login"), nullptr);
}

// The helper host and the callback path both load. Leaving for m.twitch.tv is refused, so that
// page never loads, and the completion work runs on a spawned thread. join_all waits for that
// thread before the checks.
TEST_F(LoginWindowTest, SigningInTellsTheKioskAndClosesTheWindowFromAnotherThread) {
  login_.open();
  ASSERT_EQ(shell_.navigate("twitch-login", "https://id.twitch.tv/oauth2/authorize"),
            NavigationDecision::kAllow);
  ASSERT_EQ(shell_.navigate("twitch-login", "https://www.twitch.tv/passport-callback"),
            NavigationDecision::kAllow);
  EXPECT_EQ(shell_.navigate("twitch-login", "https://m.twitch.tv/"), NavigationDecision::kRefuse);
  spawner_.join_all();

  EXPECT_EQ(log_.lines(), std::vector<std::string>{"twitch-login signed in, player reloads"});
  // The log line was written off the test's thread, which shows the completion ran on the spawned
  // thread.
  EXPECT_NE(log_.threads().at(0), std::this_thread::get_id());
  EXPECT_EQ(shell_.sim_window("main")->evaluated_scripts(), std::vector<std::string>{kLoginEventScript});
  EXPECT_EQ(shell_.sim_window("twitch-login"), nullptr);
  // The refused navigation never reached the page.
  EXPECT_EQ(trace_.entries_of("navigation twitch-login").back(), "https://m.twitch.tv/ -> refused");
}

// watch_navigation is called directly here. Each completing URL starts its own thread, and both
// threads log and send the event even though the first has already closed the window.
TEST_F(LoginWindowTest, EachCompletingNavigationSendsOneEvent) {
  login_.open();
  EXPECT_EQ(login_.watch_navigation("https://www.twitch.tv/"), NavigationDecision::kRefuse);
  EXPECT_EQ(login_.watch_navigation("https://m.twitch.tv/"), NavigationDecision::kRefuse);
  spawner_.join_all();
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"twitch-login signed in, player reloads",
                                                    "twitch-login signed in, player reloads"}));
  // The traced move is the placement after creation on the fixture's 1920 x 1080 screen:
  // (1920-520)/2 = 700 and (1080-800)/2 = 140.
  EXPECT_EQ(shell_.sim_window("main")->evaluated_scripts(),
            (std::vector<std::string>{kLoginEventScript, kLoginEventScript}));
  // The second completion finds no window to close.
  EXPECT_EQ(ops("twitch-login"), (std::vector<std::string>{"move logical 700,140", "close"}));
}

// With the kiosk window destroyed, the script has nowhere to go, so nothing is traced under
// "script main". The login window is still closed and the line is still logged.
TEST_F(LoginWindowTest, WithoutTheKioskTheLoginWindowIsStillClosed) {
  shell_.destroy("main");
  login_.open();
  EXPECT_EQ(login_.watch_navigation("https://twitch.tv/"), NavigationDecision::kRefuse);
  spawner_.join_all();
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"twitch-login signed in, player reloads"});
  EXPECT_EQ(shell_.sim_window("twitch-login"), nullptr);
  EXPECT_EQ(trace_.entries_of("script main"), std::vector<std::string>{});
}

// A link on a sign-in page leads to another site: it opens in the system's
// browser, where the address shows, and the window stays where it was.
TEST_F(LoginWindowTest, AnotherSiteGoesToTheSystemsBrowserAndLoopbackNowhere) {
  // This window gets an opener as its seventh port and has no sign-in helpers, so only the
  // service's own hosts load.
  sim::RecordingOpener opener;
  LoginWindow login(LoginWindowPorts{shell_, screens_, log_, spawner_, render_gpu_, nullptr, &opener},
                    streaming_hosts("twitch.tv"), kLoginEventScript);
  login.open();
  const auto window = shell_.sim_window("twitch-login");
  ASSERT_NE(window, nullptr);
  // The list of loopback ports is present but empty, so the window may reach no port on this
  // machine.
  EXPECT_EQ(window->options().loopback_ports,
            std::optional<std::vector<std::uint16_t>>(std::vector<std::uint16_t>{}));
  EXPECT_TRUE(window->options().reputation_checking);
  // Only the https site off the service goes to the opener, with its space percent-encoded.
  // Loopback and plain http are refused without opening anything.
  EXPECT_EQ(shell_.navigate("twitch-login", "https://evil.example/log in"), NavigationDecision::kRefuse);
  EXPECT_EQ(shell_.navigate("twitch-login", "https://127.0.0.1:3030/"), NavigationDecision::kRefuse);
  EXPECT_EQ(shell_.navigate("twitch-login", "http://evil.example/"), NavigationDecision::kRefuse);
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://evil.example/log%20in"});
  // Refused navigations leave the window on the sign-in page it opened with.
  EXPECT_EQ(window->state().url, "https://www.twitch.tv/login");
  spawner_.join_all();
  // No navigation here completes, so no thread writes to the log.
  EXPECT_EQ(log_.lines(), std::vector<std::string>{});
}

// Refused, allowed and handed-off URLs alike start no completion thread, and the window stays
// open.
TEST_F(LoginWindowTest, NavigationsThatDoNotCompleteStartNoThread) {
  login_.open();
  for (const std::string url :
       {"http://www.twitch.tv/", "https://www.twitch.tv/login", "https://example.com/"}) {
    login_.watch_navigation(url);
  }
  spawner_.join_all();
  EXPECT_EQ(log_.lines(), std::vector<std::string>{});
  EXPECT_NE(shell_.sim_window("twitch-login"), nullptr);
}

// A spawner whose thread start always reports failure; it keeps the base constructors.
class FailingSpawner final : public Spawner {
 public:
  using Spawner::Spawner;

 protected:
  bool start_thread(std::function<void()>) override { return false; }
};

// A completing navigation reaches the spawn even with no window open. The failed start surfaces as
// FatalError carrying exactly this message.
TEST_F(LoginWindowTest, ACompletionThreadThatCannotStartIsAFatalError) {
  FailingSpawner spawner(names_);
  LoginWindow login(LoginWindowPorts{shell_, screens_, log_, spawner, render_gpu_, nullptr},
                    streaming_hosts("twitch.tv"), kLoginEventScript);
  try {
    login.watch_navigation("https://m.twitch.tv/");
    FAIL() << "expected a fatal error";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "failed to spawn thread");
  }
}

}  // namespace
}  // namespace orvex::test
