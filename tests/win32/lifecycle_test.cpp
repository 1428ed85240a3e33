// How the window shell ends (the last window closed, a quit that cannot be
// delivered), the bound on calls into a UI thread that does not answer, the
// taskbar switch on a shown window, logical sizes across monitors of
// different scales, the tray icon's removal, outputs whose mode cannot be
// read and the opener's hand-offs.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <future>
#include <thread>

#include "core/screens/edge.h"
#include "platform/win32/standin_webview.h"
#include "platform/win32/win32_opener.h"
#include "platform/win32/win32_screens.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_tray.h"
#include "platform/win32/win32_window_shell.h"
#include "tests/win32/test_support.h"

namespace orvex::win32 {
namespace {

using testing::pump_until;
using testing::TempFolder;

WindowOptions plain_window(const std::string& label) {
  WindowOptions options;
  options.label = label;
  options.content = std::string("about:blank");
  options.inner_size = LogicalSize{320, 200};
  options.position = LogicalPosition{60, 60};
  return options;
}

HWND hwnd(Window& window) {
  return reinterpret_cast<HWND>(*window.native_handle());
}

// What one run of the event loop on a thread of its own did.
struct LoopRun {
  int code = -1;
  std::vector<std::string> events;
};

// Runs a shell's event loop on a new thread (a UI thread of its own, so that
// no quit message is left for other tests): `ready` runs first in the loop;
// the loop has 20 s to end before it is stopped and the run fails.
LoopRun run_loop(const std::function<void(Win32WindowShell&, std::vector<std::string>&)>& ready) {
  LoopRun run;
  std::promise<DWORD> thread_id;
  auto id = thread_id.get_future();
  std::atomic<bool> ended{false};
  std::thread ui([&] {
    TempFolder folder;
    StandInWebViewFactory webviews(folder.file("record.txt"));
    Win32WindowShell shell(webviews);
    shell.set_shutdown_steps([&] { run.events.push_back("shutdown steps"); });
    thread_id.set_value(GetCurrentThreadId());
    Win32EventLoop loop(shell);
    run.code = loop.run([&] { ready(shell, run.events); }, [&] { run.events.push_back("exit event"); });
    ended = true;
  });
  const DWORD ui_thread = id.get();
  for (int i = 0; i < 200 && !ended; ++i) Sleep(100);
  if (!ended) {
    ADD_FAILURE() << "the loop did not end";
    PostThreadMessageW(ui_thread, WM_QUIT, 99, 0);
  }
  ui.join();
  return run;
}

TEST(Win32Lifecycle, ClosingTheLastWindowEndsTheLoopWithItsExitEventAndShutdownSteps) {
  const LoopRun run = run_loop([](Win32WindowShell& shell, std::vector<std::string>& events) {
    auto first = shell.create_window(plain_window("main")).window;
    auto second = shell.create_window(plain_window("other")).window;
    if (!first || !second) {
      PostQuitMessage(98);
      return;
    }
    // The close button: the first window goes, the loop goes on...
    SendMessageW(hwnd(*first), WM_CLOSE, 0, 0);
    events.push_back(shell.find_window("main") ? "main still there" : "main gone");
    // ... until the last one goes too.
    SendMessageW(hwnd(*second), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.events, (std::vector<std::string>{"main gone", "exit event", "shutdown steps"}));
}

TEST(Win32Lifecycle, AQuitThatCannotReachTheLoopRunsTheShutdownStepsAndEndsWithItsCode) {
  std::unique_ptr<Win32WindowShell> shell;
  TempFolder folder;
  StandInWebViewFactory webviews(folder.file("record.txt"));
  // The UI thread ends, and its windows with it: nothing can be posted.
  std::thread([&] { shell = std::make_unique<Win32WindowShell>(webviews); }).join();
  std::vector<std::string> events;
  shell->set_shutdown_steps([&] { events.push_back("shutdown steps"); });
  shell->set_process_end([&](int code) { events.push_back("end " + std::to_string(code)); });
  shell->exit(0);
  EXPECT_EQ(events, (std::vector<std::string>{"shutdown steps", "end 0"}));
  // The steps run once, whichever way out comes next.
  shell->exit(3);
  EXPECT_EQ(events, (std::vector<std::string>{"shutdown steps", "end 0", "end 3"}));
}

TEST(Win32Lifecycle, AQuitFromAnotherThreadReachesALoopThatRuns) {
  const LoopRun run = run_loop([](Win32WindowShell& shell, std::vector<std::string>& events) {
    shell.set_process_end([&events](int code) { events.push_back("end " + std::to_string(code)); });
    std::thread([&shell] { shell.exit(7); }).join();
  });
  EXPECT_EQ(run.code, 7);
  EXPECT_EQ(run.events, (std::vector<std::string>{"exit event", "shutdown steps"}));
}

TEST(Win32Lifecycle, ACallIntoAUiThreadThatDoesNotAnswerGivesUpAfterTheLimit) {
  TempFolder folder;
  StandInWebViewFactory webviews(folder.file("record.txt"));
  Win32WindowShell shell(webviews);
  auto window = shell.create_window(plain_window("main")).window;
  ASSERT_TRUE(window);
  shell.set_ui_call_limit(std::chrono::milliseconds(200));
  // This thread is the UI thread and does not pump while the other one asks.
  std::atomic<bool> answered{false};
  std::optional<bool> visible{true};
  WindowCreateResult created;
  std::thread asker([&] {
    visible = window->is_visible();
    created = shell.create_window(plain_window("late"));
    answered = true;
  });
  for (int i = 0; i < 100 && !answered; ++i) Sleep(100);
  const bool gave_up = answered;
  // Let the questions run now (and release a caller that waits for ever).
  pump_until([&] { return answered.load(); }, std::chrono::seconds(10));
  asker.join();
  EXPECT_TRUE(gave_up) << "the caller waited for the UI thread without a limit";
  EXPECT_EQ(visible, std::nullopt);
  EXPECT_EQ(created.window, nullptr);
  EXPECT_EQ(created.error, "the user-interface thread did not answer");
  // The late tasks ran on the UI thread without harm.
  EXPECT_TRUE(pump_until([&] { return shell.find_window("late") != nullptr; }));
}

struct TaskbarCase {
  std::string name;
  bool skip_before;
  bool skip_after;
};

// The taskbar reads the styles of a shown window only when it is shown; the
// caption's height changes with them.
TEST(Win32Lifecycle, TheTaskbarSwitchOnAShownWindowChangesStylesAndFrame) {
  TempFolder folder;
  StandInWebViewFactory webviews(folder.file("record.txt"));
  Win32WindowShell shell(webviews);
  for (const auto& c : std::vector<TaskbarCase>{{"tool window to taskbar button", true, false},
                                                {"taskbar button to tool window", false, true}}) {
    SCOPED_TRACE(c.name);
    WindowOptions options = plain_window("taskbar");
    options.skip_taskbar = c.skip_before;
    auto window = shell.create_window(options).window;
    ASSERT_TRUE(window);
    HWND native = hwnd(*window);
    ASSERT_TRUE(IsWindowVisible(native));
    ASSERT_TRUE(window->set_skip_taskbar(c.skip_after));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(native, GWL_EXSTYLE));
    EXPECT_EQ((ex_style & WS_EX_TOOLWINDOW) != 0, c.skip_after);
    EXPECT_EQ((ex_style & WS_EX_APPWINDOW) != 0, !c.skip_after);
    EXPECT_TRUE(IsWindowVisible(native));
    // The frame is the one of the new styles: the client area is what is
    // left of the window rectangle after that frame.
    RECT outer{};
    RECT client{};
    GetWindowRect(native, &outer);
    GetClientRect(native, &client);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(native, GWL_STYLE)), FALSE, ex_style);
    EXPECT_EQ(client.bottom, (outer.bottom - outer.top) - (frame.bottom - frame.top));
    // A window sized afterwards gets the inner size asked for.
    ASSERT_TRUE(window->set_size(PhysicalSize{500, 300}));
    GetClientRect(native, &client);
    EXPECT_EQ(client.right, 500);
    EXPECT_EQ(client.bottom, 300);
    ASSERT_TRUE(window->close());
    ASSERT_TRUE(pump_until([&] { return shell.find_window("taskbar") == nullptr; }));
  }
}

// Wine gives every monitor the same DPI: the monitors' scales come from the
// test here, 1.5 for every monitor but the primary.
class Win32MixedDpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto list = Win32Screens().list();
    if (!list || list->size() < 2) GTEST_SKIP() << "needs two monitors";
    for (const auto& screen : *list) {
      if (screen.x != 0 || screen.y != 0) other_ = screen;
    }
    shell_.set_monitor_scale([](HMONITOR monitor) {
      MONITORINFO info{};
      info.cbSize = sizeof info;
      GetMonitorInfoW(monitor, &info);
      return (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? 1.0 : 1.5;
    });
    window_ = shell_.create_window(plain_window("dpi")).window;
    ASSERT_TRUE(window_);
  }

  SIZE inner() {
    RECT client{};
    GetClientRect(hwnd(*window_), &client);
    return SIZE{client.right, client.bottom};
  }

  TempFolder folder_;
  StandInWebViewFactory webviews_{folder_.file("record.txt")};
  Win32WindowShell shell_{webviews_};
  ScreenInfo other_;
  std::shared_ptr<Window> window_;
};

struct DpiMoveCase {
  std::string name;
  LogicalSize logical;
  SIZE on_primary;
  SIZE on_other;
};

TEST_F(Win32MixedDpiTest, ALogicalSizeIsConvertedWithTheScaleOfTheMonitorTheWindowEndsOn) {
  const std::vector<DpiMoveCase> cases = {
      {"a small window", {1000, 300}, {1000, 300}, {1500, 450}},
      // 0.88 of a 3840 x 2160 screen at 150 % with a 2560 x 720 logical work area.
      {"the windowed kiosk", {2252.8, 633.6}, {2253, 634}, {3379, 950}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The windowed placement's order: the size first, on the monitor the
    // window is on, then the move.
    ASSERT_TRUE(window_->set_position(PhysicalPosition{40, 40}));
    ASSERT_TRUE(window_->set_size(c.logical));
    EXPECT_EQ(inner().cx, c.on_primary.cx);
    EXPECT_EQ(inner().cy, c.on_primary.cy);
    ASSERT_TRUE(window_->set_position(PhysicalPosition{other_.x + 10, other_.y + 10}));
    EXPECT_EQ(inner().cx, c.on_other.cx);
    EXPECT_EQ(inner().cy, c.on_other.cy);
    ASSERT_TRUE(window_->set_position(PhysicalPosition{40, 40}));
    EXPECT_EQ(inner().cx, c.on_primary.cx);
    EXPECT_EQ(inner().cy, c.on_primary.cy);
  }
}

TEST_F(Win32MixedDpiTest, AScaleChangeKeepsTheLogicalSizeAskedForOrTakesTheSystemsSuggestion) {
  ASSERT_TRUE(window_->set_size(LogicalSize{400, 200}));
  RECT suggested{10, 20, 610, 420};
  SendMessageW(hwnd(*window_), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(inner().cx, 800);
  EXPECT_EQ(inner().cy, 400);

  // A size in physical pixels has no logical meaning to keep.
  ASSERT_TRUE(window_->set_size(PhysicalSize{300, 100}));
  SendMessageW(hwnd(*window_), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT outer{};
  GetWindowRect(hwnd(*window_), &outer);
  EXPECT_EQ(outer.left, 10);
  EXPECT_EQ(outer.top, 20);
  EXPECT_EQ(outer.right, 610);
  EXPECT_EQ(outer.bottom, 420);

  // A full-screen window keeps covering its monitor.
  ASSERT_TRUE(window_->set_size(LogicalSize{400, 200}));
  ASSERT_TRUE(window_->set_fullscreen(true));
  GetWindowRect(hwnd(*window_), &outer);
  SendMessageW(hwnd(*window_), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT after{};
  GetWindowRect(hwnd(*window_), &after);
  EXPECT_TRUE(EqualRect(&outer, &after));
}

TEST(Win32Tray, TheIconIsRemovedOnceAndForAll) {
  Win32Tray tray;
  TrayIconOptions options;
  options.tooltip = "Orvex test";
  TrayMenuItem quit;
  quit.id = "quit";
  quit.label = "Exit";
  options.menu = {quit};
  if (auto error = tray.build(options)) GTEST_SKIP() << "no notification area here: " << *error;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray.window();
  data.uID = 1;
  data.uFlags = NIF_TIP;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  tray.remove();
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
  tray.remove();
}

TEST(Win32Screens, AnOutputWhoseModeCannotBeReadIsKeptWithoutASize) {
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  wcscpy(device.DeviceName, L"\\\\.\\DISPLAY7");
  wcscpy(device.DeviceString, L"Virtual Display Adapter");
  device.StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  const DisplayAdapter unread = adapter_of(device, nullptr);
  EXPECT_EQ(unread.device_name, R"(\\.\DISPLAY7)");
  EXPECT_EQ(unread.width, 0u);
  EXPECT_EQ(unread.height, 0u);
  EXPECT_FALSE(unread.primary);
  EXPECT_EQ(unread.is_virtual, is_virtual_display(unread.description));

  DEVMODEW mode{};
  mode.dmPelsWidth = 2560;
  mode.dmPelsHeight = 720;
  device.StateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
  const DisplayAdapter read = adapter_of(device, &mode);
  EXPECT_EQ(read.width, 2560u);
  EXPECT_EQ(read.height, 720u);
  EXPECT_TRUE(read.primary);
}

TEST(Win32Opener, TellsUrlsFromPaths) {
  struct Case {
    std::string target;
    bool url;
  };
  for (const auto& c : std::vector<Case>{{"https://example.com/", true},
                                         {"mailto:someone@example.com", true},
                                         {"ms-settings:display", true},
                                         {"x-y.z+1:rest", true},
                                         {R"(C:\Users\me\AppData\Roaming\crash.log)", false},
                                         {"c:/temp/file.txt", false},
                                         {R"(\\server\share\file)", false},
                                         {"relative\\file.txt", false},
                                         {"1http://no", false},
                                         {"", false}}) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(has_url_scheme(c.target), c.url);
  }
}

TEST(Win32Opener, AUrlIsHandedOffToAnotherThreadAndAMissingFileRevealsNothing) {
  std::vector<std::function<void()>> handed_off;
  Win32Opener opener([&](std::function<void()> work) {
    handed_off.push_back(std::move(work));
    return true;
  });
  // Only handed off: nothing of it has run when open returns.
  EXPECT_TRUE(opener.open("orvex-test-unknown-scheme:nothing"));
  EXPECT_EQ(handed_off.size(), 1u);

  TempFolder folder;
  const std::string missing = folder.file("crash.log");
  EXPECT_FALSE(opener.open(missing));  // a file is opened here and now
  EXPECT_EQ(handed_off.size(), 1u);
  EXPECT_FALSE(opener.reveal(missing));

  Win32Opener refusing([](std::function<void()>) { return false; });
  EXPECT_FALSE(refusing.open("https://example.com/"));
}

}  // namespace
}  // namespace orvex::win32
