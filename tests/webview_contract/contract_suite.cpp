// The web view contract, once for every web view (instantiated by each
// implementation's harness).
#include <algorithm>
#include <string>
#include <vector>

#include "core/bridge/kiosk_navigation.h"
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
    o.on_navigation = [this](const NavigationRequest& request) {
      const std::string& url = request.url;
      decisions_.asked.push_back(url);
      decisions_.requests.push_back(request);
      // What the kiosk's own decision would do with it, the suite's page
      // standing for the dashboard.
      const NavigationPlan plan =
          plan_navigation(request, harness_.shell().builtin_origin(), harness_.page_port(), nullptr);
      if (plan.command) carried_out.push_back(url);
      if (plan.verdict == NavigationVerdict::kAllow && url != harness_.page_url() &&
          url != harness_.second_page_url())
        kiosk_allowed.push_back(url);
      // The test's own pages load, and the address that does not answer;
      // everything else (command URLs, hand-offs, anything a page opens) is
      // refused.
      const bool own = url == harness_.page_url() || url == harness_.second_page_url() ||
                       url == harness_.unreachable_url();
      return own ? NavigationDecision::kAllow : NavigationDecision::kRefuse;
    };
    return o;
  }

  std::shared_ptr<Window> open() {
    harness_.shell().set_page_load_handler(
        [this](const std::string&, const std::string& url, PageLoadEvent e) {
          const char* what = e == PageLoadEvent::kStarted    ? "started "
                             : e == PageLoadEvent::kFinished ? "finished "
                                                             : "failed ";
          decisions_.loads.push_back(what + url);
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
  // The requests the decision saw for URLs that start with the text.
  std::vector<NavigationRequest> requests_for(const std::string& prefix) const {
    std::vector<NavigationRequest> found;
    for (const auto& request : decisions_.requests) {
      if (request.url.rfind(prefix, 0) == 0) found.push_back(request);
    }
    return found;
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
  std::vector<std::string> carried_out;    // commands the kiosk would carry out
  std::vector<std::string> kiosk_allowed;  // other pages the kiosk would let in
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

// A frame that navigates the top document after a tap inside itself reaches
// the decision as a top-level navigation that names the committed top
// document and no top-document gesture: the kiosk's decision carries out no
// command for it. The top document's own tap is a gesture of the top.
TEST_P(WebViewContract, AFrameSteeringTheTopAfterATapIsNotTheTopDocumentsGesture) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const std::string page = harness->page_url();
  const Report before = harness->report(*window);
  harness->frame_taps(*window, Act::kNavigateTop, "orvex-home:return");
  ASSERT_TRUE(harness->run_until([&] { return !c.requests_for("orvex-home:return").empty(); }))
      << "a frame's navigation of the top document is the top's navigation";
  harness->top_taps(*window, Act::kNavigate, "orvex-home:go");
  ASSERT_TRUE(harness->run_until([&] { return !c.requests_for("orvex-home:go").empty(); }));
  const Report after = harness->report(*window);
  for (const auto& request : c.requests_for("orvex-home:return")) {
    EXPECT_FALSE(request.top_document_gesture) << "a tap inside the frame is no gesture of the top";
    EXPECT_FALSE(request.new_window);
    EXPECT_EQ(request.top_document_url, page);
  }
  EXPECT_EQ(c.carried_out, (Urls{"orvex-home:go"})) << "the kiosk's decision carried out the frame's command";
  const auto top = c.requests_for("orvex-home:go");
  EXPECT_TRUE(top.front().top_document_gesture);
  EXPECT_EQ(top.front().top_document_url, page);
  EXPECT_EQ(after.document, before.document);
}

// A frame cannot put a page of its own making in the top: its blob: as the
// top document's address reaches the decision (which refuses it), naming the
// committed top document, and the page stays.
TEST_P(WebViewContract, AFramesBlobAsTheTopDocumentIsDecided) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const std::string page = harness->page_url();
  const Report before = harness->report(*window);
  harness->frame_taps(*window, Act::kBlobTop, "");
  ASSERT_TRUE(harness->run_until([&] { return !c.requests_for("blob:").empty(); }))
      << "the blob: navigation of the top document never reached the decision";
  const Report after = harness->report(*window);
  const auto blob = c.requests_for("blob:").front();
  EXPECT_EQ(blob.top_document_url, page);
  EXPECT_FALSE(blob.top_document_gesture);
  EXPECT_EQ(c.kiosk_allowed, (Urls{})) << "the kiosk's decision let the frame's page in";
  EXPECT_EQ(after.document, before.document) << "the frame's page took the top";
  EXPECT_EQ(c.decisions_.loads, (Urls{"started " + page, "finished " + page}));
}

// A top-level load whose server does not answer is no page: "failed" once,
// with the URL asked for, and neither "started" nor "finished" for it.
TEST_P(WebViewContract, AFailedTopLevelLoadIsReportedAsFailedOnce) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const std::string page = harness->page_url();
  const std::string unreachable = harness->unreachable_url();
  harness->top_does(*window, Act::kNavigate, unreachable);
  const auto failed = [&] {
    return std::count(c.decisions_.loads.begin(), c.decisions_.loads.end(), "failed " + unreachable);
  };
  ASSERT_TRUE(harness->run_until([&] { return failed() > 0; }))
      << ::testing::PrintToString(c.decisions_.loads);
  // Whatever the engine shows after it, nothing more is reported for it.
  harness->report(*window);
  EXPECT_EQ(c.decisions_.loads, (Urls{"started " + page, "finished " + page, "failed " + unreachable}));
  EXPECT_EQ(c.requests_for(unreachable).size(), 1u);
}

// The top document's own pop-up during its user's tap reaches the decision
// as a new-window request with the top document's gesture; no window opens.
TEST_P(WebViewContract, ATopDocumentPopUpWithAGestureReachesTheDecision) {
  auto harness = GetParam()();
  if (!harness) GTEST_SKIP() << "this web view cannot run here (no display)";
  Contract c(*harness);
  auto window = c.open();
  ASSERT_TRUE(window);
  const int windows = harness->foreign_windows();
  harness->top_taps(*window, Act::kOpenWindow, "mailto:popup@lanterbrook.com");
  ASSERT_TRUE(harness->run_until([&] { return !c.requests_for("mailto:popup@").empty(); }))
      << "the top document's pop-up never reached the decision";
  harness->report(*window);
  const auto popup = c.requests_for("mailto:popup@");
  ASSERT_EQ(popup.size(), 1u);
  EXPECT_TRUE(popup.front().new_window);
  EXPECT_TRUE(popup.front().top_document_gesture);
  EXPECT_EQ(popup.front().top_document_url, harness->page_url());
  EXPECT_EQ(harness->foreign_windows(), windows);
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
