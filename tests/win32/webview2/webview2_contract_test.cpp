// The web view contract on the WebView2 adapter, under Wine: the adapter is
// given a double of the runtime in place of the loader (there is no runtime
// under Wine), and the test plays the page's part through the double.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/webview2/contract_events.h"
#include "platform/win32/webview2/webview2_factory.h"
#include "platform/win32/win32_window_shell.h"
#include "tests/webview_contract/contract.h"
#include "tests/win32/test_support.h"
#include "tests/win32/webview2/runtime_double.h"

namespace orvex::contract {
namespace {

using win32::testing::DoubleDocument;

int count_containing(const std::vector<std::string>& scripts, const std::string& part, bool frame) {
  int runs = 0;
  for (const auto& script : scripts) {
    if (script.find(part) == std::string::npos) continue;
    // The double has no script engine: in a frame, `window.top === window`
    // is false, so a script guarded by it does nothing there.
    if (frame && script.rfind("if (window.top === window)", 0) == 0) continue;
    ++runs;
  }
  return runs;
}

class WebView2DoubleHarness final : public Harness {
 public:
  WebView2DoubleHarness()
      : runtime_(page_url()),
        webviews_(
            folder_.file("EBWebView"), [this](const std::string& reason, bool) { failure_ = reason; },
            runtime_.runtime()),
        shell_(webviews_) {
    runtime_.unreachable(unreachable_url());
  }
  ~WebView2DoubleHarness() override {
    EXPECT_EQ(failure_, "") << "the adapter reported a failure";
    if (auto window = shell_.find_window("main")) window->close();
    win32::testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  WindowShell& shell() override { return shell_; }
  bool run_until(const std::function<bool()>& done) override {
    return win32::testing::pump_until(done, std::chrono::seconds(20));
  }
  std::string page_url() override { return "http://127.0.0.1:3030/top"; }
  std::uint16_t page_port() override { return 3030; }
  std::string second_page_url() override { return "http://127.0.0.1:3030/second"; }
  std::string init_script() override { return "window.__contract_init=(window.__contract_init||0)+1;"; }
  std::string early_script() override { return "window.__contract_evaluated=1;"; }

  void top_does(Window&, Act act, const std::string& url) override { act_as(false, act, url, false); }
  void frame_does(Window&, Act act, const std::string& url) override { act_as(true, act, url, false); }
  // The tap first (the adapter's watcher in the top document posts its
  // message on input), then what the tapped document does with the
  // runtime's user activation.
  void top_taps(Window&, Act act, const std::string& url) override {
    runtime_.page_tapped(false, win32::kTopGestureMessage);
    act_as(false, act, url, true);
  }
  void frame_taps(Window&, Act act, const std::string& url) override {
    runtime_.page_tapped(true, win32::kTopGestureMessage);
    act_as(true, act, url, true);
  }
  std::string unreachable_url() override { return "http://127.0.0.1:9/"; }
  void top_navigates_twice(Window&, const std::string& first, const std::string& second) override {
    runtime_.page_navigates(first, false);
    runtime_.page_navigates(second, false);
  }

  // Everything the page did is handled once the double has nothing posted.
  Report report(Window&) override {
    run_until([this] { return runtime_.idle(); });
    const DoubleDocument& top = runtime_.top_document();
    Report report;
    report.document = std::to_string(top.id) + " " + top.url;
    report.init_runs = count_containing(top.created_scripts, init_script(), false);
    report.frame_init_runs = count_containing(runtime_.frame_document().created_scripts, init_script(), true);
    report.evaluated = count_containing(top.executed, early_script(), false);
    report.focused = runtime_.page_window() != nullptr && GetFocus() == runtime_.page_window();
    return report;
  }

  int foreign_windows() override { return runtime_.popups(); }
  win32::testing::RuntimeDouble& runtime() { return runtime_; }

 private:
  void act_as(bool frame, Act act, const std::string& url, bool gesture) {
    switch (act) {
      case Act::kNavigate:
        if (frame)
          runtime_.page_navigates(url, true);
        else
          runtime_.top_navigated(url, gesture);
        return;
      case Act::kOpenWindow:
        runtime_.page_opens(url, frame, gesture);
        return;
      case Act::kNavigateTop:
        runtime_.top_navigated(url, gesture);
        return;
      case Act::kBlobTop:
        runtime_.top_navigated(
            "blob:" + runtime_.frame_url().substr(0, runtime_.frame_url().find('/', 8)) + "/5f0c", gesture);
        return;
    }
  }

  win32::testing::TempFolder folder_;
  std::string failure_;
  win32::testing::RuntimeDouble runtime_;
  win32::WebView2Factory webviews_;
  win32::Win32WindowShell shell_;
};

// The runtime's error page is no document of the page's: a script evaluated
// before the first page waits through it and runs in the first real page.
TEST(WebView2Adapter, ScriptsEvaluatedEarlyWaitThroughAnErrorPage) {
  WebView2DoubleHarness harness;
  std::vector<std::string> loads;
  harness.shell().set_page_load_handler([&](const std::string&, const std::string& url, PageLoadEvent event) {
    const char* what = event == PageLoadEvent::kStarted    ? "started "
                       : event == PageLoadEvent::kFinished ? "finished "
                                                           : "failed ";
    loads.push_back(what + url);
  });
  WindowOptions options;
  options.label = "main";
  options.content = harness.unreachable_url();
  options.on_navigation = [](const NavigationRequest&) { return NavigationDecision::kAllow; };
  auto created = harness.shell().create_window(options);
  ASSERT_TRUE(created.window) << created.error;
  created.window->evaluate_script("early();");
  const std::vector<std::string> failed{"failed " + harness.unreachable_url()};
  ASSERT_TRUE(harness.run_until([&] { return loads == failed; }));
  harness.run_until([&] { return harness.runtime().idle(); });
  EXPECT_TRUE(harness.runtime().top_document().error_page);
  EXPECT_TRUE(harness.runtime().top_document().executed.empty()) << "flushed into the error page";

  harness.runtime().top_navigated(harness.page_url(), false);
  ASSERT_TRUE(harness.run_until([&] { return loads.size() == 3; }));
  harness.run_until([&] { return harness.runtime().idle(); });
  EXPECT_EQ(loads.back(), "finished " + harness.page_url());
  EXPECT_EQ(harness.runtime().top_document().executed, (std::vector<std::string>{"early();"}));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(WebView2Double, WebViewContract, ::testing::Values(HarnessFactory([] {
                           return std::make_unique<WebView2DoubleHarness>();
                         })));

}  // namespace orvex::contract
