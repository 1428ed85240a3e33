// The kiosk's navigation decision, seen from the page: every navigation the
// page can make, what the shell lets through, what it hands to the system
// and which command it carries out on which thread.
#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/backend/port_holder_check.h"
#include "core/bridge/command_threads.h"
#include "core/bridge/hand_off_limit.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/log/fatal_error.h"
#include "core/ports/opener.h"
#include "core/url/percent_encoding.h"
#include "core/url/url.h"
#include "platform/posix/idn2_idna.h"
#include "platform/sim/sim_net.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/support/dashboard_request.h"
#include "tests/support/recording_log.h"
#include "tests/unit/bridge/counting_spawner.h"
#include "tests/unit/bridge/recording_commands.h"

namespace orvex {
namespace {

// Records every target it is asked to open and reports success unless `fail` is set, so tests can
// check the exact text handed to the system.
class RecordingOpener final : public Opener {
 public:
  bool open(const std::string& target) override {
    opened.push_back(target);
    return !fail;
  }
  bool reveal(const std::string&) override { return false; }
  bool launch(const std::string&, const std::vector<std::string>&) override { return false; }
  std::vector<std::string> opened;
  bool fail = false;
};

using Calls = std::vector<std::string>;

// One expected navigation: the decision, the command calls in order, the threads started, and the
// single target handed off, if any.
struct Row {
  std::string url;
  NavigationDecision decision;
  Calls calls;                  // ShellCommands calls, "@ui" inline, "@new" on a thread
  int threads = 0;              // threads the decision started
  std::string handed_off = {};  // what the system's default handler received
};

// Short names keep the tables readable.
constexpr auto kAllow = NavigationDecision::kAllow;
constexpr auto kRefuse = NavigationDecision::kRefuse;

class KioskNavigationTest : public ::testing::Test {
 protected:
  // The window's navigation callback goes to `navigation_`, so every `shell_.navigate` below
  // passes through the decision under test.
  KioskNavigationTest() {
    WindowOptions options;
    options.label = "main";
    options.content = std::string("http://127.0.0.1:3030/");
    options.on_navigation = [this](const NavigationRequest& request) { return navigation_.decide(request); };
    kiosk_ = shell_.create_window(options).window;
  }

  // Navigates the simulated kiosk and waits for the threads the command started.
  NavigationDecision navigate(const std::string& url) {
    // Command threads are joined before returning, so their calls are already recorded when the
    // row is checked.
    const auto decision = shell_.navigate("main", url);
    spawner_.join_all();
    // Every navigation in these tests must reach the decision; an empty result would mean the
    // shell never asked.
    EXPECT_TRUE(decision.has_value());
    return decision.value_or(kAllow);
  }

  void check(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
      commands_.clear();
      opener_.opened.clear();
      // `started()` counts every thread since the fixture was built, so the row's thread count is
      // a difference: with 3 before and 4 after, the row expects 1.
      const int threads_before = spawner_.started();
      const auto page_before = shell_.sim_window("main")->state().url;
      const auto decision = navigate(row.url);
      EXPECT_EQ(decision, row.decision) << row.url;
      EXPECT_EQ(commands_.calls(), row.calls) << row.url;
      EXPECT_EQ(spawner_.started() - threads_before, row.threads) << row.url;
      // An empty `handed_off` means the row expects nothing to reach the system.
      const Calls handed = row.handed_off.empty() ? Calls{} : Calls{row.handed_off};
      EXPECT_EQ(opener_.opened, handed) << row.url;
      const auto page_after = shell_.sim_window("main")->state().url;
      // A refused row must leave the page as it was; an allowed row becomes the page exactly as
      // written, so allowed URLs in a table must already be in the form the simulated window
      // stores.
      if (row.decision == kRefuse) {
        EXPECT_EQ(page_after, page_before) << row.url << ": a refused navigation leaves the page";
      } else {
        EXPECT_EQ(page_after, row.url) << row.url;
      }
    }
  }

  sim::SimTrace trace_;
  sim::SimScreens screens_;
  sim::SimWindowShell shell_{trace_, screens_};
  sim::SimThreadNames names_;
  test::CountingSpawner spawner_{names_};
  test::RecordingCommands commands_;
  RecordingOpener opener_;
  posix::Idn2Idna idna_;
  test::RecordingLog log_;
  // A fixed starting clock keeps logs and rate limits repeatable.
  sim::SimClock clock_{sim::filetime_from_utc(2026, 12, 1)};
  CommandThreads threads_{spawner_, log_, clock_};
  // Atomic and owned by the test, so TheBackendPortIsReadWhenDeciding can change it after the
  // navigation exists.
  std::atomic<std::uint16_t> backend_port{test::kDashboardPort};
  // An IDNA converter is given here, so non-ASCII host names are handed off in ASCII form, as
  // WebMailAndPhoneAddressesGoToTheSystem checks.
  KioskNavigation navigation_{commands_, threads_, opener_, shell_.builtin_origin(), backend_port, &idna_};
  std::shared_ptr<Window> kiosk_;
};

// Only the exact lowercase command names count, while the scheme's case does not; a query or
// fragment is ignored, but the authority form, a different case or a percent-encoded trailing
// space matches nothing. Opening windows takes a new thread, and restart runs inline.
TEST_F(KioskNavigationTest, AppCommands) {
  check({
      {"orvex-app:spotlight-open", kRefuse, {"open_search_overlay()@new"}, 1},
      {"orvex-app:twitch-login", kRefuse, {"open_login_window()@new"}, 1},
      {"orvex-app:restart", kRefuse, {"restart_from_dashboard()@ui"}},
      {"orvex-app:spotlight-open?from=bar", kRefuse, {"open_search_overlay()@new"}, 1},
      {"orvex-app:twitch-login#top", kRefuse, {"open_login_window()@new"}, 1},
      {"ORVEX-APP:restart", kRefuse, {"restart_from_dashboard()@ui"}},
      {"orvex-app:Restart", kRefuse, {}},
      {"orvex-app:spotlight", kRefuse, {}},
      {"orvex-app:", kRefuse, {}},
      {"orvex-app://restart", kRefuse, {}},
      {"orvex-app:restart%20", kRefuse, {}},
  });
}

// Unknown arguments, including the authority form, different case and percent escapes, fall back
// to going home. rdp-on and rdp-off set the live switch inline and store the hiding preference on
// a thread, in that order.
TEST_F(KioskNavigationTest, HomeCommands) {
  check({
      {"orvex-home:return", kRefuse, {"return_home()@ui"}},
      {"orvex-home:rdp-on",
       kRefuse,
       {"set_remote_desktop_switch(true)@ui", "set_remote_desktop_hiding(true)@new"},
       1},
      {"orvex-home:rdp-off",
       kRefuse,
       {"set_remote_desktop_switch(false)@ui", "set_remote_desktop_hiding(false)@new"},
       1},
      {"orvex-home:gesture-on", kRefuse, {"set_home_gesture(true)@new"}, 1},
      {"orvex-home:gesture-off", kRefuse, {"set_home_gesture(false)@new"}, 1},
      // Every other argument goes home, the authority form included.
      {"orvex-home:", kRefuse, {"go_home()@ui"}},
      {"orvex-home:home", kRefuse, {"go_home()@ui"}},
      {"orvex-home://return", kRefuse, {"go_home()@ui"}},
      {"orvex-home:/return", kRefuse, {"go_home()@ui"}},
      {"orvex-home:Return", kRefuse, {"go_home()@ui"}},
      {"orvex-home:re%74urn", kRefuse, {"go_home()@ui"}},
      {"orvex-home:rdp-on?x",
       kRefuse,
       {"set_remote_desktop_switch(true)@ui", "set_remote_desktop_hiding(true)@new"},
       1},
      {"orvex-home:rdp", kRefuse, {"go_home()@ui"}},
  });
}

// Setup commands run on a thread and focus commands inline; any other argument calls nothing and
// starts no thread.
TEST_F(KioskNavigationTest, SetupAndFocusCommands) {
  check({
      {"orvex-setup:enable-task", kRefuse, {"enable_task()@new"}, 1},
      {"orvex-setup:run", kRefuse, {"run_bootstrap()@new"}, 1},
      {"orvex-setup:install", kRefuse, {}},
      {"orvex-setup:", kRefuse, {}},
      {"orvex-focus:type-start", kRefuse, {"start_typing()@ui"}},
      {"orvex-focus:type-end", kRefuse, {"end_typing()@ui"}},
      {"orvex-focus:guard-on", kRefuse, {"set_game_state(true)@ui"}},
      {"orvex-focus:guard-off", kRefuse, {"set_game_state(false)@ui"}},
      {"orvex-focus:typing", kRefuse, {}},
      {"orvex-focus:", kRefuse, {}},
  });
}

// These two schemes run their command for any argument, including an empty one or one with an
// authority, query and fragment.
TEST_F(KioskNavigationTest, UpdateAndCursorIgnoreTheirArgument) {
  check({
      {"orvex-update:", kRefuse, {"start_update()@ui"}},
      {"orvex-update:now", kRefuse, {"start_update()@ui"}},
      {"orvex-update://x/y?z#w", kRefuse, {"start_update()@ui"}},
      {"orvex-cursor:", kRefuse, {"restore_pointer()@ui"}},
      {"orvex-cursor:restore", kRefuse, {"restore_pointer()@ui"}},
      {"orvex-cursor:anything?at=all", kRefuse, {"restore_pointer()@ui"}},
  });
}

// A thread is started for every display URL before its argument is read, so even an unknown verb,
// a missing parameter or a percent-encoded verb costs one thread. A screen id given without
// `fullscreen=` is passed without a full-screen value.
TEST_F(KioskNavigationTest, DisplayCommandsRunOnANewThreadEvenWhenTheyDoNothing) {
  check({
      {"orvex-display:auto", kRefuse, {"display_auto()@new"}, 1},
      {"orvex-display:phone", kRefuse, {"display_phone(false)@new"}, 1},
      {"orvex-display:phone?now=1", kRefuse, {"display_phone(true)@new"}, 1},
      {"orvex-display:screen?id=%5C%5C.%5CDISPLAY2&fullscreen=1",
       kRefuse,
       {"display_screen(\\\\.\\DISPLAY2, true)@new"},
       1},
      {"orvex-display:screen?id=fp:2560x720@1+0,0", kRefuse, {"display_screen(fp:2560x720@1+0,0)@new"}, 1},
      {"orvex-display:fullscreen?on=1", kRefuse, {"display_fullscreen(true)@new"}, 1},
      {"orvex-display:fullscreen?on=0", kRefuse, {"display_fullscreen(false)@new"}, 1},
      {"orvex-display:fullscreen", kRefuse, {}, 1},
      {"orvex-display:screen", kRefuse, {}, 1},
      {"orvex-display:bogus?id=1", kRefuse, {}, 1},
      {"orvex-display:Auto", kRefuse, {}, 1},
      {"orvex-display:scr%65en?id=1", kRefuse, {}, 1},
      {"orvex-display:", kRefuse, {}, 1},
  });
}

// Only the exact word "toggle" is a command; an empty argument, a different case or the authority
// form does nothing.
TEST_F(KioskNavigationTest, FullscreenToggle) {
  check({
      {"orvex-fullscreen:toggle", kRefuse, {"toggle_fullscreen()@ui"}},
      {"orvex-fullscreen:Toggle", kRefuse, {}},
      {"orvex-fullscreen:", kRefuse, {}},
      {"orvex-fullscreen://toggle", kRefuse, {}},
  });
}

// A scheme must match a known one exactly, and unknown or local schemes such as file, script or
// settings are refused without being handed to the system.
TEST_F(KioskNavigationTest, MisspeltAndUnknownSchemesAreRefusedSilently) {
  check({
      {"orvex-hmoe:return", kRefuse, {}},
      {"orvex-homes:return", kRefuse, {}},
      {"orvex_home:return", kRefuse, {}},
      {"orvexhome:return", kRefuse, {}},
      {"orvex-displays:auto", kRefuse, {}},
      {"orvex-:x", kRefuse, {}},
      {"orvexx:home", kRefuse, {}},
      {"file:///C:/Windows/System32/calc.exe", kRefuse, {}},
      {"file:///etc/passwd", kRefuse, {}},
      {"file://server/share/setup.exe", kRefuse, {}},
      {"javascript:alert(1)", kRefuse, {}},
      {"vbscript:msgbox", kRefuse, {}},
      {"ms-settings:display", kRefuse, {}},
      {"search-ms:query=x", kRefuse, {}},
      {"steam://run/440", kRefuse, {}},
      {"ftp://example.com/file", kRefuse, {}},
      {"ws://127.0.0.1:3030/socket", kRefuse, {}},
      {"chrome://settings", kRefuse, {}},
      {"edge://flags", kRefuse, {}},
      {"intent://x#Intent;end", kRefuse, {}},
  });
}

// Text the parser rejects, such as a missing host, an unclosed bracket, a port above 65535 or a
// space in the host, is refused with no command and no hand-off.
TEST_F(KioskNavigationTest, UnparsableTargetsAreRefusedSilently) {
  check({
      {"", kRefuse, {}},
      {"not a url", kRefuse, {}},
      {"http://", kRefuse, {}},
      {"http://[::1", kRefuse, {}},
      {"https://127.0.0.1:65536/", kRefuse, {}},
      {"orvex-home://[", kRefuse, {}},
      {"http://exa mple.com/", kRefuse, {}},
  });
}

TEST_F(KioskNavigationTest, TheShellsOwnWorldIsAllowed) {
  check({
      {"blob:http://127.0.0.1:3030/6f1b", kAllow, {}},
      {"about:blank", kAllow, {}},
      {"orvex://app/index.html", kAllow, {}},
      {"http://127.0.0.1:3030/", kAllow, {}},
      {"http://localhost:3030/spotlight?frameless=1", kAllow, {}},
      {"https://127.0.0.1:3030/x?y#z", kAllow, {}},
      {"http://[::1]:3030/", kAllow, {}},
      {"http://[0:0:0:0:0:0:0:1]:3030/", kAllow, {}},
      {"http://app/index.html", kAllow, {}},
  });
}

// Only the backend's port is the shell's on loopback: another service there
// (another user's, maybe) is neither loaded nor handed to the system.
TEST_F(KioskNavigationTest, OtherLoopbackPortsAndForeignDocumentsAreRefused) {
  // Loopback on any other port, or with no port, is refused and not handed to the system either,
  // unlike a foreign host.
  check({
      {"http://127.0.0.1/", kRefuse, {}},
      {"http://127.0.0.1:1/", kRefuse, {}},
      {"https://127.0.0.1:8443/x?y#z", kRefuse, {}},
      {"https://localhost/", kRefuse, {}},
      {"http://[::1]:9/", kRefuse, {}},
      {"http://127.0.0.1:8080/", kRefuse, {}},
      // A data: document's origin is nobody's; a blob carries its maker's.
      {"data:text/html,<p>hi</p>", kRefuse, {}},
      {"blob:http://localhost:41835/8ba2", kRefuse, {}},
      {"blob:https://framed.example/8ba2", kRefuse, {}},
      {"blob:http://127.0.0.1:8080/8ba2", kRefuse, {}},
      {"blob:null/8ba2", kRefuse, {}},
      {"about:srcdoc", kRefuse, {}},
      {"about:blank", kAllow, {}},
  });
}

// Who asks: commands are carried out only while the committed top document
// is the dashboard or a built-in page, and a command marked as the user's
// counts only with input the top document itself saw (a tap inside a frame
// lets the frame navigate the top document, and the engine marks that
// navigation as the user's).
TEST_F(KioskNavigationTest, CommandsCountOnlyFromTheDashboardOrTheBuiltInPage) {
  // One asking situation: the committed top document, whether the engine marked the navigation as
  // the user's, whether the top document itself saw the input, and whether a new window is being
  // opened.
  struct Case {
    std::string top;
    bool user_initiated;
    bool top_gesture;
    bool new_window;
    bool carried_out;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:3030/", false, false, false, true},
      {"http://localhost:3030/board?x#y", false, false, false, true},
      {"http://127.0.0.1:3030/", true, true, false, true},
      {"http://127.0.0.1:3030/", true, false, false, false},  // a tap inside a frame
      {"http://127.0.0.1:3030/", true, true, true, true},     // a pop-up the dashboard opened
      {"http://127.0.0.1:3030/", true, false, true, false},
      {"orvex://app/index.html", false, false, false, true},
      {"orvex://app/index.html", true, true, false, true},
      {"", false, false, false, false},  // before the first document
      {"https://127.0.0.1:3030/", false, false, false, false},
      {"http://[::1]:3030/", false, false, false, false},
      {"http://127.0.0.1:8080/", false, false, false, false},
      {"http://127.0.0.1/", false, false, false, false},
      {"blob:http://localhost:41835/8ba2", false, false, false, false},
      {"blob:http://127.0.0.1:3030/6f1b", false, false, false, false},
      {"data:text/html,<p>hi</p>", false, false, false, false},
      {"about:blank", false, false, false, false},
      {"https://framed.example/", true, true, false, false},
      {"http://app.example/", false, false, false, false},
      {"orvex://other/index.html", false, false, false, false},
      {"not a url", false, false, false, false},
  };
  // Each case asks for the same command, so the only difference between cases is whether
  // `return_home` runs.
  for (const auto& c : cases) {
    commands_.clear();
    NavigationRequest request;
    request.url = "orvex-home:return";
    request.top_document_url = c.top;
    request.user_initiated = c.user_initiated;
    request.top_document_gesture = c.top_gesture;
    request.new_window = c.new_window;
    // Commands are always refused as page loads, whether or not they are carried out.
    EXPECT_EQ(shell_.navigate("main", request), kRefuse) << c.top;
    const Calls expected = c.carried_out ? Calls{"return_home()@ui"} : Calls{};
    EXPECT_EQ(commands_.calls(), expected) << c.top << " user " << c.user_initiated << " top gesture "
                                           << c.top_gesture << " new window " << c.new_window;
  }
  // Hand-offs are not commands: they reach the system from any page.
  NavigationRequest request;
  // The top document here is a foreign blob, which may not issue commands, yet the mail address is
  // still handed on.
  request.url = "mailto:someone@example.com";
  request.top_document_url = "blob:https://framed.example/8ba2";
  EXPECT_EQ(shell_.navigate("main", request), kRefuse);
  EXPECT_EQ(opener_.opened, (Calls{"mailto:someone@example.com"}));
}

// The backend's port is read at every decision (it is set after the
// decision exists).
TEST_F(KioskNavigationTest, TheBackendPortIsReadWhenDeciding) {
  // The dashboard now counts as being on 4040, so the old port 3030 is neither loaded nor trusted
  // to issue commands.
  backend_port.store(4040);
  EXPECT_EQ(navigation_.decide(test::dashboard_asks("http://127.0.0.1:4040/")), kAllow);
  EXPECT_EQ(navigation_.decide(test::dashboard_asks("http://127.0.0.1:3030/")), kRefuse);
  // The second argument sets the dashboard port the request comes from; a request from the old
  // port carries out nothing.
  EXPECT_EQ(navigation_.decide(test::dashboard_asks("orvex-home:return", 3030)), kRefuse);
  EXPECT_TRUE(commands_.calls().empty());
  EXPECT_EQ(navigation_.decide(test::dashboard_asks("orvex-home:return", 4040)), kRefuse);
  EXPECT_EQ(commands_.calls(), (Calls{"return_home()@ui"}));
}

TEST_F(KioskNavigationTest, LoopbackIsDecidedAsTheBrowserReadsTheHost) {
  // Allowed rows become the page, so the simulated page URL is the text the
  // table gives; these are checked through the parser's reading.
  struct Case {
    std::string url;
    NavigationDecision decision;
    std::string handed_off;
  };
  const std::vector<Case> cases = {
      {"HTTP://LOCALHOST:3030/", kAllow, ""},
      {"http://0x7f.1:3030/", kAllow, ""},
      {"http://2130706433:3030/", kAllow, ""},
      {"http://0177.0.0.1:3030/", kAllow, ""},
      {"http://127.1:3030/", kAllow, ""},
      {"http://LocalHost:3030/", kAllow, ""},
      {"http://LocalHost:3031/", kRefuse, ""},
      {"http://APP/", kAllow, ""},
      {"http://localhost./", kRefuse, "http://localhost./"},
      {"http://127.0.0.2/", kRefuse, "http://127.0.0.2/"},
      {"http://[::2]/", kRefuse, "http://[::2]/"},
      {"http://[::ffff:127.0.0.1]/", kRefuse, "http://[::ffff:7f00:1]/"},
      {"http://localhost.example.com/", kRefuse, "http://localhost.example.com/"},
      {"http://127.0.0.1.example.com/", kRefuse, "http://127.0.0.1.example.com/"},
      {"http://192.168.1.20:3030/", kRefuse, "http://192.168.1.20:3030/"},
      {"http://app.example/", kRefuse, "http://app.example/"},
      {"http://user@localhost.evil/", kRefuse, "http://user@localhost.evil/"},
  };
  for (const auto& c : cases) {
    opener_.opened.clear();
    // This uses `navigate` rather than `check`, because allowed rows are written in forms the
    // simulated page URL may not keep verbatim.
    const auto decision = navigate(c.url);
    EXPECT_EQ(decision, c.decision) << c.url;
    const Calls handed = c.handed_off.empty() ? Calls{} : Calls{c.handed_off};
    EXPECT_EQ(opener_.opened, handed) << c.url;
    EXPECT_TRUE(commands_.calls().empty()) << c.url;
  }
}

// The system receives the parser's serialized form: scheme and host in lowercase, a root path
// added, spaces, quotes, backslashes, pipes and carets percent-encoded, and a non-ASCII host
// converted to its xn-- form.
TEST_F(KioskNavigationTest, WebMailAndPhoneAddressesGoToTheSystem) {
  check({
      {"https://example.com/a?b#c", kRefuse, {}, 0, "https://example.com/a?b#c"},
      {"http://example.com", kRefuse, {}, 0, "http://example.com/"},
      {"HTTPS://Example.COM/Path", kRefuse, {}, 0, "https://example.com/Path"},
      {"mailto:someone@example.com", kRefuse, {}, 0, "mailto:someone@example.com"},
      {"MAILTO:someone@example.com?subject=Hi there",
       kRefuse,
       {},
       0,
       "mailto:someone@example.com?subject=Hi%20there"},
      {"tel:+15551234567", kRefuse, {}, 0, "tel:+15551234567"},
      // A handler started as `app.exe "%1"` must not see its quotes closed.
      {"mailto:a@b.c\" /x C:\\evil", kRefuse, {}, 0, "mailto:a@b.c%22%20/x%20C:%5Cevil"},
      {"tel:1\" --inject", kRefuse, {}, 0, "tel:1%22%20--inject"},
      {"https://example.com/a|b^c", kRefuse, {}, 0, "https://example.com/a%7Cb%5Ec"},
      {"https://b\xC3\xBC"
       "cher.example/",
       kRefuse,
       {},
       0,
       "https://xn--bcher-kva.example/"},
  });
}

// Every decision is traced in order, whether it was a command carried out, an unknown command or
// an allowed page.
TEST_F(KioskNavigationTest, TheTraceShowsEveryCommandRefused) {
  navigate("orvex-home:return");
  navigate("orvex-app:nothing-here");
  navigate("http://127.0.0.1:3030/next");
  EXPECT_EQ(trace_.entries_of("navigation main"),
            (std::vector<std::string>{"orvex-home:return -> refused", "orvex-app:nothing-here -> refused",
                                      "http://127.0.0.1:3030/next -> allowed"}));
}

TEST_F(KioskNavigationTest, AFailingHandOffIsDropped) {
  // A failing opener still leaves the navigation refused, and the target is tried only once.
  opener_.fail = true;
  EXPECT_EQ(navigate("https://example.com/"), kRefuse);
  EXPECT_EQ(opener_.opened, (Calls{"https://example.com/"}));
}

// Each tap starts its own thread; nothing merges repeated commands.
TEST_F(KioskNavigationTest, TwoQuickTapsStartTwoThreads) {
  navigate("orvex-display:auto");
  navigate("orvex-display:auto");
  EXPECT_EQ(spawner_.started(), 2);
  EXPECT_EQ(commands_.calls(), (Calls{"display_auto()@new", "display_auto()@new"}));
}

TEST_F(KioskNavigationTest, ACommandWhoseThreadCannotStartIsLoggedAndDropped) {
  // While thread starts fail, each threaded command is logged and dropped; for rdp-on the live
  // switch set inline is put back to false, so a failed start leaves the switch as it was.
  spawner_.refuse_threads(true);
  EXPECT_EQ(navigation_.decide(test::dashboard_asks("orvex-setup:enable-task")), kRefuse);
  EXPECT_EQ(navigation_.decide(test::dashboard_asks("orvex-home:rdp-on")), kRefuse);
  EXPECT_EQ(log_.lines(),
            (Calls{"thread page command `enable_task` dropped: its thread could not be started",
                   "thread page command `set_remote_desktop_hiding` dropped: its thread could not "
                   "be started"}));
  // Nothing of a dropped command stays done: the live switch is put back.
  EXPECT_EQ(commands_.calls(),
            (Calls{"set_remote_desktop_switch(true)@ui", "set_remote_desktop_switch(false)@ui"}));
  EXPECT_FALSE(commands_.remote_desktop_switch());
  // Inline commands need no thread, and threads that start again are used.
  commands_.clear();
  // Inline commands still run while thread starts are refused, and once threads start again
  // threaded commands work normally.
  EXPECT_EQ(navigation_.decide(test::dashboard_asks("orvex-home:return")), kRefuse);
  spawner_.refuse_threads(false);
  EXPECT_EQ(navigate("orvex-setup:enable-task"), kRefuse);
  EXPECT_EQ(commands_.calls(), (Calls{"return_home()@ui", "enable_task()@new"}));
}

// When the built-in origin is a web origin, its host is allowed over https and over http, and any
// other host is handed to the system.
TEST(KioskNavigationOrigin, AWebBuiltInSchemeOpensOnlyItsHost) {
  sim::SimThreadNames names;
  test::CountingSpawner spawner(names);
  test::RecordingCommands commands;
  RecordingOpener opener;
  test::RecordingLog log;
  sim::SimClock clock{0};
  CommandThreads threads(spawner, log, clock);
  std::atomic<std::uint16_t> backend_port{test::kDashboardPort};
  KioskNavigation navigation(commands, threads, opener, BuiltinOrigin{"https", "shell.localhost"},
                             backend_port, nullptr);
  EXPECT_EQ(navigation.decide(test::dashboard_asks("https://shell.localhost/index.html")), kAllow);
  EXPECT_EQ(navigation.decide(test::dashboard_asks("http://shell.localhost/index.html")), kAllow);
  EXPECT_EQ(navigation.decide(test::dashboard_asks("https://example.com/")), kRefuse);
  EXPECT_EQ(opener.opened, (Calls{"https://example.com/"}));
}

TEST(KioskNavigationOrigin, TheBuiltInSchemeIsAllowedWhateverItsHost) {
  sim::SimThreadNames names;
  test::CountingSpawner spawner(names);
  test::RecordingCommands commands;
  RecordingOpener opener;
  test::RecordingLog log;
  sim::SimClock clock{0};
  CommandThreads threads(spawner, log, clock);
  std::atomic<std::uint16_t> backend_port{test::kDashboardPort};
  KioskNavigation navigation(commands, threads, opener, BuiltinOrigin{"shell-asset", "local"}, backend_port,
                             nullptr);
  EXPECT_EQ(navigation.decide(test::dashboard_asks("shell-asset://local/index.html")), kAllow);
  EXPECT_EQ(navigation.decide(test::dashboard_asks("SHELL-ASSET://other/x")), kAllow);
  EXPECT_EQ(navigation.decide(test::dashboard_asks("orvex://app/index.html")), kRefuse);
  EXPECT_EQ(navigation.decide(test::dashboard_asks("http://local/")), kAllow);
  EXPECT_TRUE(opener.opened.empty());
}

// A page that hands one address after another to the system (a frame
// calling window.open in a loop) gets five through in any ten seconds; the
// rest are refused without reaching the system, and the drops are logged at
// most once a minute with their count. Commands are not limited.
TEST(KioskNavigationHandOffs, AFloodIsBoundedAndLoggedOnceAMinute) {
  sim::SimThreadNames names;
  test::CountingSpawner spawner(names);
  test::RecordingCommands commands;
  RecordingOpener opener;
  sim::SimClock clock(sim::filetime_from_utc(2026, 3, 1, 8));
  test::RecordingLog log;
  // The limit reads the same clock the test advances, so the ten-second window and the one-minute
  // log interval are fully under the test's control.
  HandOffLimit limit(clock, log);
  CommandThreads threads(spawner, log, clock);
  std::atomic<std::uint16_t> backend_port{test::kDashboardPort};
  KioskNavigation navigation(commands, threads, opener, BuiltinOrigin{"orvex", "app"}, backend_port, nullptr);
  navigation.limit_hand_offs(limit);
  // Each tap asks for a different address, because the number in it is the count opened so far,
  // and then moves the clock on 10 ms.
  const auto tap = [&](int n) {
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(
          navigation.decide(test::dashboard_asks("mailto:a" + std::to_string(opener.opened.size()) + "@b.c")),
          kRefuse);
      clock.advance(std::chrono::milliseconds(10));
    }
  };
  // After 40 taps over 400 ms, five addresses got through (at 0 to 40 ms) and 35 were dropped;
  // only the first drop is logged right away, and the other 34 wait for the next line.
  tap(40);
  EXPECT_EQ(opener.opened.size(), 5u);
  EXPECT_EQ(log.lines(), (Calls{"navigation 1 hand-off(s) to the system dropped: more than 5 in 10 s"}));
  EXPECT_EQ(navigation.decide(test::dashboard_asks("orvex-home:return")), kRefuse);
  EXPECT_EQ(commands.calls(), (Calls{"return_home()@ui"})) << "commands are not hand-offs";

  // Ten seconds after the first of the five, room for one more. The 34
  // drops after the first line, and one more, are counted in the next line,
  // a minute after the first.
  clock.advance(std::chrono::milliseconds(10'000 - 400));
  // The clock is now 10,000 ms after the first hand-off, so exactly one slot is free again.
  tap(1);
  EXPECT_EQ(opener.opened.size(), 6u);
  clock.advance(std::chrono::seconds(60));
  // More than a minute on, every earlier hand-off is outside the window: five of these six get
  // through, and the sixth drop plus the 34 waiting make 35 in the second log line.
  tap(6);
  EXPECT_EQ(opener.opened.size(), 11u);
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines().back(), "navigation 35 hand-off(s) to the system dropped: more than 5 in 10 s");
}

// Whatever the page navigates to, the decision returns, and what it lets
// through or hands on is one of the kinds it may.
TEST(KioskNavigationInput, AnyStringIsDecidedSafely) {
  // Checks `plan_navigation` directly on extreme and random text: it must return, and each verdict
  // must agree with what the URL parser says about the input.
  const BuiltinOrigin origin{"orvex", "app"};
  std::vector<std::string> inputs = {
      std::string(1 << 16, 'a'),
      "http://" + std::string(1 << 16, 'a') + "/",
      "orvex-display:screen?" + std::string(1 << 16, '&'),
      "orvex-display:screen?id=" + std::string(1 << 16, '%'),
      "http://[" + std::string(20000, ':') + "]/",
      "http://" + std::string(20000, '.') + "/",
      "http://0x" + std::string(20000, 'f') + "/",
      "orvex-home:" + std::string(1 << 16, '/'),
      std::string("http://127.0.0.1\0.example/", 26),
      "\x01\x02http://localhost/\x7f",
      "\xff\xfe\xfd",
      "http://%zz/",
      "http://[::1]%2f@evil/",
  };
  // A fixed seed makes the 2000 random inputs the same on every run.
  std::mt19937 random(20261213);
  const std::string alphabet = "orvex-home:/?#&=%5C.@[]:1270xf\\\t\n hts";
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    // Lengths run from 0 to 63, drawn from an alphabet full of scheme, host, escape and separator
    // characters.
    const int length = static_cast<int>(random() % 64);
    for (int j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    inputs.push_back(text);
  }
  for (const auto& input : inputs) {
    // Planned against the dashboard port with no IDNA converter, so hosts are not converted.
    const NavigationPlan plan =
        plan_navigation(test::dashboard_asks(input), origin, test::kDashboardPort, nullptr);
    const auto parsed = parse_url(input);
    // Text the parser rejects must be refused and carry no command.
    if (!parsed) {
      EXPECT_EQ(plan.verdict, NavigationVerdict::kRefuse);
      EXPECT_FALSE(plan.command.has_value());
      continue;
    }
    const std::string& scheme = parsed->scheme();
    // A command is planned exactly when the scheme is a command scheme, whatever the rest of the
    // URL holds.
    EXPECT_EQ(plan.command.has_value(), is_command_scheme(scheme)) << input.substr(0, 80);
    if (plan.verdict == NavigationVerdict::kAllow) {
      // An allowed input must be one of the shell's own kinds: a blob, about:blank, the built-in
      // scheme, or http(s) on a loopback host.
      const bool own =
          scheme == "blob" || parsed->href() == "about:blank" || scheme == "orvex" ||
          ((scheme == "http" || scheme == "https") && is_loopback_host(parsed->hostname(), origin));
      EXPECT_TRUE(own) << input.substr(0, 80);
    }
    if (plan.verdict == NavigationVerdict::kHandOff) {
      EXPECT_TRUE(is_hand_off_scheme(scheme)) << input.substr(0, 80);
      // A hand-off is always the parser's serialization with characters outside URL code points
      // escaped, so no space, quote or backslash can reach the system's handler.
      EXPECT_EQ(plan.hand_off, escape_outside_url_code_points(parsed->href()));
      EXPECT_EQ(plan.hand_off.find_first_of(" \"<>\\`^{|}"), std::string::npos) << plan.hand_off;
    }
  }
}

}  // namespace
}  // namespace orvex

namespace orvex {
namespace {

// Another user of the machine who binds the backend's port first would
// otherwise become the dashboard.
class KioskNavigationPortHolderTest : public KioskNavigationTest {
 protected:
  KioskNavigationPortHolderTest() {
    // Each loopback decision at the backend port asks who holds the port, and the callback
    // collects every port found to be held by someone else.
    navigation_.guard_loopback_ports(holders_, [this](std::uint16_t port) { held_.push_back(port); });
    // Both ports are listening, so their holders can be asked about.
    net_.set_port(3030, sim::SimPort::kListening);
    net_.set_port(8080, sim::SimPort::kListening);
  }
  sim::SimNet net_{trace_, clock_};
  PortHolderCheck holders_{net_, log_};
  std::vector<std::uint16_t> held_;
};

TEST_F(KioskNavigationPortHolderTest, ALoopbackPortHeldByAnotherUserIsRefusedAndSaidOnce) {
  // With another user holding 3030, every loopback spelling of the backend port is refused and
  // reported to the callback each time, while the log says so once.
  net_.set_holder(3030, PortHolder::kAnotherUser);
  check({
      {"http://127.0.0.1:3030/", kRefuse, {}},
      {"http://localhost:3030/spotlight", kRefuse, {}},
      {"http://[::1]:3030/", kRefuse, {}},
      // Other loopback ports are refused before anyone asks who holds them,
      // and built-in pages are not asked about.
      {"http://127.0.0.1:8080/", kRefuse, {}},
      {"http://127.0.0.1:9/", kRefuse, {}},
      {"orvex://app/index.html", kAllow, {}},
  });
  // Three entries, one per backend-port row; 8080 is missing because other loopback ports are
  // refused before the holder is looked up.
  EXPECT_EQ(held_, (std::vector<std::uint16_t>{3030, 3030, 3030}));
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"backend port 3030 is held by another user"}));
}

// Logging is once per holding: after the port goes back to this user and is then taken again, a
// second line is written.
TEST_F(KioskNavigationPortHolderTest, ThePortFreedAndTakenAgainIsSaidAgain) {
  net_.set_holder(3030, PortHolder::kAnotherUser);
  EXPECT_EQ(navigate("http://127.0.0.1:3030/"), kRefuse);
  net_.set_holder(3030, PortHolder::kThisUser);
  EXPECT_EQ(navigate("http://127.0.0.1:3030/"), kAllow);
  net_.set_holder(3030, PortHolder::kAnotherUser);
  EXPECT_EQ(navigate("http://127.0.0.1:3030/x"), kRefuse);
  EXPECT_EQ(log_.lines().size(), 2u);
}

TEST(PortHeldScript, CallsTheSplashOnlyWhereItListens) {
  // The script calls the page's handler only if it exists as a function, and the try block
  // swallows any error the handler throws.
  EXPECT_EQ(port_held_script(3031),
            "try{if(typeof window.__orvexPortHeld==='function')window.__orvexPortHeld(3031);}catch(e){}");
}

}  // namespace
}  // namespace orvex
