// The web view contract, once for every web view (instantiated by each
// implementation's harness).
#include <algorithm>
#include <string>
#include <vector>

#include "tests/webview_contract/contract.h"

namespace orvex::contract {
namespace {

constexpr char kSuiteScheme[] = "orvex-contract:";

class Contract {
 public:
  explicit Contract(Harness& harness) : harness_(harness) { harness_.attach(decisions_); }

  WindowOptions options() {
    WindowOptions o;
    o.label = "main";
    o.title = "Orvex contract";
    o.content = harness_.page_url();
    o.inner_size = LogicalSize{640, 360};
    o.position = LogicalPosition{0, 0};
    o.decorations = false;
    o.focused = true;
    o.background = Rgba{0x06, 0x08, 0x0a, 255};
    o.init_script = harness_.init_script();
    o.on_navigation = [this](const std::string& url) {
      decisions_.asked.push_back(url);
      // The test's own pages load; everything else (command URLs, hand-offs,
      // anything a page opens) is refused.
      const bool own = url == harness_.page_url() || url == harness_.second_page_url();
      return own ? NavigationDecision::kAllow : NavigationDecision::kRefuse;
    };
    return o;
  }

  std::shared_ptr<Window> open() {
    harness_.shell().set_page_load_handler(
        [this](const std::string&, const std::string& url, PageLoadEvent e) {
          decisions_.loads.push_back((e == PageLoadEvent::kStarted ? "started " : "finished ") + url);
        });
    auto created = harness_.shell().create_window(options());
    EXPECT_TRUE(created.window) << created.error;
    if (created.window) {
      created.window->evaluate_script(harness_.early_script());
      EXPECT_TRUE(harness_.run_until([&] { return finished(harness_.page_url()) == 1; }))
          << ::testing::PrintToString(decisions_.loads);
    }
    return created.window;
  }

  int finished(const std::string& url) const {
    return static_cast<int>(std::count(decisions_.loads.begin(), decisions_.loads.end(), "finished " + url));
  }
  // What the decision saw apart from the test's pages and report channel.
  std::vector<std::string> asked_by_page() const {
    std::vector<std::string> asked;
    for (const auto& url : decisions_.asked) {
      if (url == harness_.page_url() || url == harness_.second_page_url()) continue;
      if (url.rfind(std::string(kSuiteScheme) + "report", 0) == 0) continue;
      asked.push_back(url);
    }
    return asked;
  }

  Harness& harness_;
  Decisions decisions_;
};

using Urls = std::vector<std::string>;

// "started" once when the page commits, "finished" once when it has loaded;
// a navigation the decision refused reports nothing, and the page stays.
TEST_P(WebViewContract, PageLoadsAreReportedOncePerCommittedNavigation) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const std::string page = harness->page_url();
  const Report before = harness->report(*window);
  EXPECT_EQ(c.decisions_.loads, (Urls{"started " + page, "finished " + page}));

  harness->top_does(*window, Act::kNavigate, "orvex-contract:refused");
  harness->top_does(*window, Act::kNavigate, page + "?refused");
  const Report after = harness->report(*window);
  EXPECT_EQ(after.document, before.document) << "a refused navigation leaves the page";
  EXPECT_EQ(c.decisions_.loads, (Urls{"started " + page, "finished " + page}))
      << "nothing is reported for refused navigations";

  const std::string second = harness->second_page_url();
  harness->top_does(*window, Act::kNavigate, second);
  ASSERT_TRUE(harness->run_until([&] { return c.finished(second) == 1; }));
  EXPECT_EQ(c.decisions_.loads,
            (Urls{"started " + page, "finished " + page, "started " + second, "finished " + second}));
}

// The top-level document's command URLs and hand-offs reach the decision,
// each exactly once and in order, also two a task apart; the page keeps its
// state.
TEST_P(WebViewContract, TheTopDocumentsCommandsAreDecidedInOrder) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const Report before = harness->report(*window);
  harness->top_does(*window, Act::kNavigate, "orvex-contract:first");
  harness->top_navigates_twice(*window, "orvex-contract:second", "mailto:someone@lanterbrook.com");
  const Report after = harness->report(*window);
  if (harness->decides_replaced_navigations()) {
    EXPECT_EQ(c.asked_by_page(),
              (Urls{"orvex-contract:first", "orvex-contract:second", "mailto:someone@lanterbrook.com"}));
  } else {
    const Urls asked = c.asked_by_page();
    ASSERT_GE(asked.size(), 2u) << ::testing::PrintToString(asked);
    EXPECT_EQ(asked.front(), "orvex-contract:first");
    EXPECT_EQ(asked.back(), "mailto:someone@lanterbrook.com");
  }
  EXPECT_EQ(after.document, before.document);
}

// A frame's command URL or hand-off is refused without the decision hearing
// of it (a framed outside page must not drive the shell), and its
// window.open without a gesture opens nothing and is not decided either.
TEST_P(WebViewContract, AFramesCommandsAndHandOffsNeverReachTheDecision) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const Report before = harness->report(*window);
  harness->frame_does(*window, Act::kNavigate, "orvex-contract:from-frame");
  harness->frame_does(*window, Act::kNavigate, "mailto:frame@lanterbrook.com");
  harness->frame_does(*window, Act::kOpenWindow, "orvex-contract:frame-window");
  harness->top_does(*window, Act::kNavigate, "orvex-contract:after");
  const Report after = harness->report(*window);
  EXPECT_EQ(c.asked_by_page(), (Urls{"orvex-contract:after"}));
  EXPECT_EQ(after.document, before.document);
}

// window.open without a user gesture, from the top-level document too, opens
// no window and does not reach the decision (no hand-off without a gesture).
TEST_P(WebViewContract, WindowOpenWithoutAGestureOpensNothingAndIsNotDecided) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const int windows = harness->foreign_windows();
  harness->top_does(*window, Act::kOpenWindow, "mailto:popup@lanterbrook.com");
  harness->top_does(*window, Act::kOpenWindow, harness->page_url() + "?popup");
  harness->top_does(*window, Act::kNavigate, "orvex-contract:after");
  harness->report(*window);
  EXPECT_EQ(c.asked_by_page(), (Urls{"orvex-contract:after"}));
  EXPECT_EQ(harness->foreign_windows(), windows);
}

// The init script runs once in the top-level document, under a
// Content-Security-Policy without 'unsafe-eval', and never in the frame; a
// script evaluated before the first document existed ran in that document.
TEST_P(WebViewContract, ScriptsRunInTheTopDocumentAtTheRightTime) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const Report report = harness->report(*window);
  EXPECT_EQ(report.init_runs, 1);
  EXPECT_EQ(report.frame_init_runs, 0);
  EXPECT_EQ(report.evaluated, 1);
}

// A window created focused has the keyboard focus in its page area at once.
TEST_P(WebViewContract, AFocusedWindowsPageHasTheFocus) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  EXPECT_TRUE(harness->report(*window).focused);
}

}  // namespace
}  // namespace orvex::contract
