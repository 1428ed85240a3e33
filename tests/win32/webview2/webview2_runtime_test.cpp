// The WebView2 adapter against the runtime as it is documented to behave
// beyond the happy path: one browser process per user-data folder that
// outlives its host, a browser process that exits, renderers that hang or
// crash, settings up to the newest interface, script dialogs and downloads.
// Each host process of the shell is a WebView2Factory with its own window
// shell over one double of the runtime.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/log/log_sink.h"
#include "platform/win32/webview2/webview2_factory.h"
#include "platform/win32/win32_window_shell.h"
#include "tests/support/recording_log.h"
#include "tests/win32/test_support.h"
#include "tests/win32/webview2/runtime_double.h"

namespace orvex::win32 {
namespace {

using testing::RuntimeDouble;

constexpr char kPage[] = "http://127.0.0.1:3030/";
constexpr char kSecondPage[] = "http://127.0.0.1:3030/second";
constexpr char kInit[] = "window.__init=1;";

using test::RecordingLog;

// The decision's request, whichever form the port gives it in.
template <typename Request>
std::string url_of(const Request& request) {
  if constexpr (std::is_convertible_v<Request, std::string>)
    return request;
  else
    return request.url;
}

// One run of the shell: its web views and window shell.
struct Host {
  Host(RuntimeDouble& runtime, int id, const std::string& folder, RecordingLog& log, WebView2Bounds bounds)
      : webviews(
            folder, [this](const std::string& reason, bool) { failures.push_back(reason); },
            runtime.runtime(id), bounds),
        shell(webviews) {
    webviews.set_log(log);
    shell.set_page_load_handler(
        [this](const std::string& label, const std::string& url, PageLoadEvent event) {
          if (event == PageLoadEvent::kStarted) loads.push_back(label + " " + url);
        });
  }
  ~Host() {
    for (const char* label : {"main", "second"})
      if (auto window = shell.find_window(label)) window->close();
    testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  std::shared_ptr<Window> open(const std::string& label, const std::string& arguments = "--first") {
    WindowOptions options;
    options.label = label;
    options.title = label;
    options.content = std::string(kPage);
    options.inner_size = LogicalSize{480, 270};
    options.position = LogicalPosition{0, 0};
    options.decorations = false;
    options.background = Rgba{0x06, 0x08, 0x0a, 255};
    options.init_script = std::string(kInit);
    options.browser_arguments = arguments;
    options.on_navigation = [this](const auto& request) {
      asked.push_back(url_of(request));
      return url_of(request).rfind("http://127.0.0.1:3030/", 0) == 0 ? NavigationDecision::kAllow
                                                                     : NavigationDecision::kRefuse;
    };
    auto created = shell.create_window(options);
    EXPECT_TRUE(created.window) << created.error;
    return created.window;
  }
  int started(const std::string& label, const std::string& url) const {
    return static_cast<int>(std::count(loads.begin(), loads.end(), label + " " + url));
  }

  std::vector<std::string> failures;
  std::vector<std::string> loads;
  std::vector<std::string> asked;
  WebView2Factory webviews;
  Win32WindowShell shell;
};

class RuntimeBehaviour : public ::testing::Test {
 protected:
  std::unique_ptr<Host> host(int id, WebView2Bounds bounds = {}) {
    return std::make_unique<Host>(runtime_, id, folder_.file("WebView"), log_, bounds);
  }
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return testing::pump_until(done, limit);
  }
  // Everything the runtime had posted has been handled.
  void settle() {
    until([this] { return runtime_.idle(); });
    testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  }

  testing::TempFolder folder_;
  RecordingLog log_;
  RuntimeDouble runtime_{"http://127.0.0.1:3030/framed"};
};

// --- settings -------------------------------------------------------------

struct SettingsCase {
  int level;  // the newest settings interface the runtime has
  std::vector<std::pair<std::string, int>> expected;
};

class KioskSettings : public RuntimeBehaviour, public ::testing::WithParamInterface<SettingsCase> {};

// Nothing of the browser's own is left on a touch screen: zoom by pinch and
// by Ctrl+wheel, the status bar, autofill, the browser's script dialogs,
// accelerator keys and swipe navigation are off wherever the runtime knows
// them; reputation checking stays on.
TEST_P(KioskSettings, TheBrowsersOwnBehaviourIsOffInEveryWindow) {
  runtime_.set_settings_level(GetParam().level);
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; })) << log_.all();
  const auto settings = runtime_.settings();
  for (const auto& [name, value] : GetParam().expected) EXPECT_EQ(settings.at(name), value) << name;
  EXPECT_TRUE(run->failures.empty()) << run->failures.front();
}

INSTANTIATE_TEST_SUITE_P(Levels, KioskSettings,
                         ::testing::Values(SettingsCase{9,
                                                        {{"AreDefaultContextMenusEnabled", 0},
                                                         {"IsZoomControlEnabled", 0},
                                                         {"IsStatusBarEnabled", 0},
                                                         {"AreDefaultScriptDialogsEnabled", 0},
                                                         {"AreBrowserAcceleratorKeysEnabled", 0},
                                                         {"IsGeneralAutofillEnabled", 0},
                                                         {"IsPasswordAutosaveEnabled", 0},
                                                         {"IsPinchZoomEnabled", 0},
                                                         {"IsSwipeNavigationEnabled", 0},
                                                         {"IsReputationCheckingRequired", 1}}},
                                           // A runtime with the first interface only: what it has is set.
                                           SettingsCase{1,
                                                        {{"AreDefaultContextMenusEnabled", 0},
                                                         {"IsZoomControlEnabled", 0},
                                                         {"IsStatusBarEnabled", 0},
                                                         {"AreDefaultScriptDialogsEnabled", 0},
                                                         {"IsPinchZoomEnabled", 1}}}));

TEST_F(RuntimeBehaviour, ASettingTheRuntimeRefusesIsLoggedAndTheKioskStillStarts) {
  runtime_.refuse_setting("IsSwipeNavigationEnabled");
  runtime_.refuse_setting("IsStatusBarEnabled");
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; })) << log_.all();
  EXPECT_TRUE(run->failures.empty());
  EXPECT_TRUE(log_.has("IsSwipeNavigationEnabled could not be set")) << log_.all();
  EXPECT_TRUE(log_.has("IsStatusBarEnabled could not be set")) << log_.all();
}

// --- dialogs and downloads ------------------------------------------------

// A dashboard with a beforeunload handler: its command URL still reaches
// the decision, and no "Leave site?" box waits over the kiosk.
TEST_F(RuntimeBehaviour, BeforeUnloadNeverHoldsACommandUrlBack) {
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  runtime_.page_leaves("orvex-test:command");
  EXPECT_TRUE(
      until([&] { return std::count(run->asked.begin(), run->asked.end(), "orvex-test:command") == 1; }));
  EXPECT_EQ(runtime_.dialogs_shown(), 0);
}

TEST_F(RuntimeBehaviour, DownloadsAreRefusedAndLogged) {
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  runtime_.page_downloads("http://127.0.0.1:3030/report.csv");
  settle();
  EXPECT_EQ(runtime_.downloads_saved(), 0);
  EXPECT_TRUE(log_.has("download was refused: http://127.0.0.1:3030/report.csv")) << log_.all();
}

// --- environment options --------------------------------------------------

TEST_F(RuntimeBehaviour, TheEnvironmentAsksForTheSdksRuntimeVersionAndTheWindowsArguments) {
  auto run = host(1);
  run->open("main", "--first --flag");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; })) << log_.all();
  ASSERT_EQ(runtime_.browser_starts().size(), 1u);
  const auto& options = runtime_.browser_starts().front();
  EXPECT_EQ(options.arguments, "--first --flag");
  EXPECT_EQ(std::count(options.target_version.begin(), options.target_version.end(), '.'), 3)
      << options.target_version;
}

// The page area has the window's colour from the controller's creation on,
// never white first.
TEST_F(RuntimeBehaviour, ThePageAreaNeverPaintsWhiteFirst) {
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  ASSERT_EQ(runtime_.first_paints().size(), 1u);
  const auto colour = runtime_.first_paints().front();
  EXPECT_EQ((std::vector<int>{colour.A, colour.R, colour.G, colour.B}),
            (std::vector<int>{255, 0x06, 0x08, 0x0a}));
}

// --- restarts -------------------------------------------------------------

// The old run ended without closing anything (as _Exit leaves it) and the
// new one brings other browser options (a new GPU setting): the new kiosk
// waits for the old browser process instead of failing.
TEST_F(RuntimeBehaviour, ANewRunWaitsForTheOldRunsBrowserProcess) {
  runtime_.set_linger(std::chrono::milliseconds(800));
  auto old_run = host(1);
  old_run->open("main", "--gpu-a");
  ASSERT_TRUE(until([&] { return old_run->started("main", kPage) == 1; }));
  runtime_.host_ends(1);

  auto new_run = host(2);
  new_run->open("main", "--gpu-b");
  EXPECT_TRUE(until([&] { return new_run->started("main", kPage) == 1; })) << log_.all();
  EXPECT_TRUE(new_run->failures.empty()) << new_run->failures.front();
  ASSERT_EQ(runtime_.browser_starts().size(), 2u);
  EXPECT_EQ(runtime_.browser_starts().back().arguments, "--gpu-b");
}

// A run that restarts lets go of its browser process and waits for it to
// exit, so that the next run finds the folder free.
TEST_F(RuntimeBehaviour, ARestartLetsGoOfTheBrowserProcessFirst) {
  runtime_.set_linger(std::chrono::milliseconds(300));
  auto old_run = host(1);
  old_run->open("main", "--gpu-a");
  ASSERT_TRUE(until([&] { return old_run->started("main", kPage) == 1; }));
  EXPECT_TRUE(old_run->webviews.release_browser());
  EXPECT_FALSE(runtime_.browser_running(folder_.file("WebView")));
}

// The runtime's codes for a folder still held are retried only for a
// bounded time; then the failure is told, once, and not from inside the
// runtime's handler.
TEST_F(RuntimeBehaviour, AFolderHeldForTooLongFailsOnceOutsideTheRuntimesHandlers) {
  runtime_.set_linger(std::chrono::seconds(30));
  auto old_run = host(1);
  old_run->open("main", "--gpu-a");
  ASSERT_TRUE(until([&] { return old_run->started("main", kPage) == 1; }));
  runtime_.host_ends(1);

  WebView2Bounds bounds;
  bounds.retry_for = std::chrono::milliseconds(600);
  bounds.retry_every = std::chrono::milliseconds(100);
  bool told_inside_handler = false;
  std::vector<std::string> reasons;
  WebView2Factory webviews(
      folder_.file("WebView"),
      [&](const std::string& reason, bool) {
        told_inside_handler = told_inside_handler || runtime_.in_handler();
        reasons.push_back(reason);
      },
      runtime_.runtime(2), bounds);
  Win32WindowShell shell(webviews);
  WindowOptions options;
  options.label = "main";
  options.content = std::string(kPage);
  options.browser_arguments = "--gpu-b";
  auto created = shell.create_window(options);
  ASSERT_TRUE(created.window);
  EXPECT_TRUE(until([&] { return !reasons.empty(); })) << log_.all();
  testing::pump_until([] { return false; }, std::chrono::milliseconds(300));
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons.front().find("still held by a browser process that is shutting down"), std::string::npos)
      << reasons.front();
  EXPECT_FALSE(told_inside_handler);
  created.window->close();
}

// --- a browser process that exits -----------------------------------------

// Every open web view is made again on the page it showed, with its init
// script, and the run goes on.
TEST_F(RuntimeBehaviour, ABrowserProcessExitMakesEveryWebViewAgain) {
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  runtime_.page_navigates(kSecondPage, false);
  ASSERT_TRUE(until([&] { return run->started("main", kSecondPage) == 1; }));

  runtime_.browser_dies();
  EXPECT_TRUE(until([&] { return run->started("main", kSecondPage) == 2; })) << log_.all();
  EXPECT_TRUE(run->failures.empty()) << run->failures.front();
  EXPECT_EQ(runtime_.browser_starts().size(), 2u);
  const auto& top = runtime_.top_document();
  EXPECT_EQ(top.url, kSecondPage);
  ASSERT_EQ(top.created_scripts.size(), 1u);
  EXPECT_NE(top.created_scripts.front().find(kInit), std::string::npos);
  EXPECT_TRUE(log_.has("making the web views again")) << log_.all();
}

TEST_F(RuntimeBehaviour, ABrowserProcessThatKeepsExitingEndsTheRunLoudly) {
  WebView2Bounds bounds;
  bounds.recreations = 2;
  auto run = host(1, bounds);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  for (int exits = 1; exits <= 2; ++exits) {
    runtime_.browser_dies();
    ASSERT_TRUE(until([&] { return run->started("main", kPage) == exits + 1; })) << log_.all();
  }
  EXPECT_TRUE(run->failures.empty());
  runtime_.browser_dies();
  ASSERT_TRUE(until([&] { return !run->failures.empty(); }));
  EXPECT_NE(run->failures.front().find("kept exiting"), std::string::npos) << run->failures.front();
}

// A later window whose web view cannot be made closes alone; the kiosk stays.
TEST_F(RuntimeBehaviour, ASecondWindowsFailureClosesThatWindowAlone) {
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  runtime_.controller_fails_next(E_FAIL);
  run->open("second");
  EXPECT_TRUE(until([&] { return run->shell.find_window("second") == nullptr; }));
  settle();
  EXPECT_TRUE(run->failures.empty()) << run->failures.front();
  EXPECT_NE(run->shell.find_window("main"), nullptr);
  EXPECT_TRUE(log_.has("second: the web view could not be created")) << log_.all();
}

// --- renderers ------------------------------------------------------------

// The runtime repeats the report every few seconds while a renderer is
// busy: a few reports cost the page nothing; reports that keep coming
// reload it once.
TEST_F(RuntimeBehaviour, AnUnresponsiveRendererIsGivenTimeBeforeOneReload) {
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  for (int report = 1; report < 4; ++report)
    runtime_.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  settle();
  EXPECT_EQ(runtime_.reloads(), 0);
  runtime_.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  settle();
  EXPECT_EQ(runtime_.reloads(), 1);
}

// A page that crashes its renderer again and again is not reloaded in a loop.
TEST_F(RuntimeBehaviour, ARendererThatKeepsExitingIsReloadedWithPauses) {
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  for (int exits = 0; exits < 5; ++exits)
    runtime_.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  settle();
  EXPECT_EQ(runtime_.reloads(), 2);
  EXPECT_TRUE(log_.has("reloading the page in 5 s")) << log_.all();
  EXPECT_TRUE(run->failures.empty());
}

// --- runtime updates ------------------------------------------------------

// The runtime names a newer version (it runs from the next start on): the
// shell hears of it, once per report; when to restart is the core's choice.
TEST_F(RuntimeBehaviour, ANewerRuntimeIsReportedToTheShell) {
  auto run = host(1);
  int reports = 0;
  run->shell.set_engine_update_handler([&] { ++reports; });
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  runtime_.new_runtime_installed();
  EXPECT_TRUE(until([&] { return reports == 1; }));
  settle();
  EXPECT_EQ(reports, 1);
}

// --- the window -----------------------------------------------------------

TEST_F(RuntimeBehaviour, MinimisingLeavesThePageItsSize) {
  auto run = host(1);
  run->open("main");
  ASSERT_TRUE(until([&] { return run->started("main", kPage) == 1; }));
  HWND page = runtime_.page_window();
  ASSERT_NE(page, nullptr);
  ShowWindow(GetAncestor(page, GA_ROOT), SW_MINIMIZE);
  settle();
  RECT client{};
  GetClientRect(page, &client);
  EXPECT_GT(client.right - client.left, 0);
  EXPECT_GT(client.bottom - client.top, 0);
}

}  // namespace
}  // namespace orvex::win32
