// Screens, windows with the stand-in web view, the direct window calls, the
// single-instance hand-over and the tray menu against the real system.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/win32/standin_webview.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_screens.h"
#include "platform/win32/win32_single_instance.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_tray.h"
#include "platform/win32/win32_window_shell.h"
#include "tests/win32/test_support.h"

namespace orvex::win32 {
namespace {

using testing::pump_until;
using testing::TempFolder;

// ORVEX_EXPECT_SCREENS, when set, gives the monitors the run expects as
// "WxH+X+Y" items separated by spaces (the CI's X server).
std::optional<std::vector<std::string>> expected_screens() {
  // If the variable is unset, the result is nullopt and the comparison is skipped. If it is set,
  // the value is split on whitespace, so an empty value gives an empty list rather than nullopt.
  Win32Env env;
  const auto value = env.get("ORVEX_EXPECT_SCREENS");
  if (!value) return std::nullopt;
  std::istringstream in(*value);
  std::vector<std::string> screens;
  for (std::string item; in >> item;) screens.push_back(item);
  return screens;
}

// Formats a monitor in the same form as the variable. For example, width 1280, height 1024, x
// 1920, y 0 gives "1280x1024+1920+0".
std::string shape(const ScreenInfo& screen) {
  return std::to_string(screen.width) + "x" + std::to_string(screen.height) + "+" + std::to_string(screen.x) +
         "+" + std::to_string(screen.y);
}

TEST(Win32Screens, ListsMonitorsWithThePrimaryAtTheOrigin) {
  Win32Screens screens;
  const auto list = screens.list();
  ASSERT_TRUE(list.has_value());
  ASSERT_FALSE(list->empty());
  const auto primary = screens.primary();
  ASSERT_TRUE(primary.has_value());
  EXPECT_EQ(primary->x, 0);
  EXPECT_EQ(primary->y, 0);
  // Every monitor must have a name beginning with the display device prefix and a positive scale,
  // and its work area must be no wider than the monitor.
  for (const auto& screen : *list) {
    ASSERT_TRUE(screen.name.has_value());
    EXPECT_EQ(screen.name->rfind("\\\\.\\DISPLAY", 0), 0u) << *screen.name;
    EXPECT_GT(screen.scale, 0.0);
    EXPECT_LE(screen.work_width, screen.width);
  }
  const auto adapters = screens.adapters();
  ASSERT_TRUE(adapters.has_value());
  if (const auto expected = expected_screens()) {
    std::vector<std::string> seen;
    for (const auto& screen : *list) seen.push_back(shape(screen));
    // Both lists are sorted before comparison, so the order in which monitors are enumerated does
    // not matter.
    std::sort(seen.begin(), seen.end());
    auto wanted = *expected;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(seen, wanted);
    // Every monitor has its display output with the same size.
    ASSERT_EQ(adapters->size(), list->size());
    for (const auto& screen : *list) {
      const auto match = std::find_if(adapters->begin(), adapters->end(), [&](const DisplayAdapter& adapter) {
        return adapter.device_name == screen.name;
      });
      ASSERT_NE(match, adapters->end()) << *screen.name;
      EXPECT_EQ(match->width, screen.width);
      EXPECT_EQ(match->height, screen.height);
      // An adapter counts as primary exactly when its monitor sits at the origin.
      EXPECT_EQ(match->primary, screen.x == 0 && screen.y == 0);
    }
  }
}

// A shell with the stand-in web view recording into a file of its own.
class Win32ShellTest : public ::testing::Test {
 protected:
  Win32ShellTest() : webviews_(folder_.file("record.txt")), shell_(webviews_) {
    // Each load event is appended as "label started|finished|failed url". Any event other than
    // kStarted or kFinished is written as "failed".
    shell_.set_page_load_handler(
        [this](const std::string& label, const std::string& url, PageLoadEvent event) {
          loads_.push_back(label +
                           (event == PageLoadEvent::kStarted    ? " started "
                            : event == PageLoadEvent::kFinished ? " finished "
                                                                : " failed ") +
                           url);
        });
  }

  std::string record() {
    Win32Files files;
    return files.read(folder_.file("record.txt"), 1 << 20).value_or("");
  }

  std::shared_ptr<Window> create(WindowOptions options) {
    auto result = shell_.create_window(options);
    // EXPECT rather than ASSERT, so a failure still returns a null window, which the caller then
    // asserts on.
    EXPECT_TRUE(result.window) << result.error;
    return result.window;
  }

  // The native handle is the HWND itself. It is dereferenced without a check, so the window must
  // still have one.
  static HWND hwnd(Window& window) { return reinterpret_cast<HWND>(*window.native_handle()); }

  static RECT rect_of(Window& window) {
    RECT rect{};
    GetWindowRect(hwnd(window), &rect);
    return rect;
  }

  TempFolder folder_;
  StandInWebViewFactory webviews_;
  Win32WindowShell shell_;
  std::vector<std::string> loads_;
};

TEST_F(Win32ShellTest, FullScreenFillsTheMonitorThatHoldsTheWindowAndComesBack) {
  Win32Screens screens;
  const auto list = screens.list();
  ASSERT_TRUE(list.has_value());
  for (const auto& screen : *list) {
    SCOPED_TRACE(*screen.name);
    WindowOptions options;
    options.label = "probe";
    options.content = std::string("about:blank");
    // Logical sizes are divided by the scale so the window is 400x300 physical pixels; at scale
    // 1.5 that is 266.67x200 logical. The window is placed 50 px inside the monitor's corner so
    // that it belongs to that monitor.
    options.inner_size = LogicalSize{400 / screen.scale, 300 / screen.scale};
    options.position = LogicalPosition{(screen.x + 50) / screen.scale, (screen.y + 50) / screen.scale};
    auto window = create(options);
    ASSERT_TRUE(window);
    const RECT windowed = rect_of(*window);
    ASSERT_TRUE(window->set_fullscreen(true));
    EXPECT_EQ(window->is_fullscreen(), true);
    const RECT full = rect_of(*window);
    EXPECT_EQ(full.left, screen.x);
    EXPECT_EQ(full.top, screen.y);
    // Full screen must cover the whole monitor, not only its work area.
    EXPECT_EQ(full.right - full.left, static_cast<LONG>(screen.width));
    EXPECT_EQ(full.bottom - full.top, static_cast<LONG>(screen.height));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd(*window), GWL_STYLE));
    EXPECT_NE(style & WS_POPUP, 0u);
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(window->current_screen(), screen);
    ASSERT_TRUE(window->set_fullscreen(false));
    const RECT back = rect_of(*window);
    // Leaving full screen must restore the exact windowed rectangle and the caption.
    EXPECT_EQ(back.left, windowed.left);
    EXPECT_EQ(back.top, windowed.top);
    EXPECT_EQ(back.right, windowed.right);
    EXPECT_EQ(back.bottom, windowed.bottom);
    EXPECT_NE(static_cast<DWORD>(GetWindowLongPtrW(hwnd(*window), GWL_STYLE)) & WS_CAPTION, 0u);
    ASSERT_TRUE(window->close());
    // The label is dropped only once the close has been pumped, and the next monitor's window
    // reuses "probe".
    ASSERT_TRUE(pump_until([&] { return shell_.find_window("probe") == nullptr; }));
  }
}

TEST_F(Win32ShellTest, WindowOperationsReachTheNativeWindow) {
  WindowOptions options;
  options.label = "ops";
  options.content = std::string("about:blank");
  options.inner_size = LogicalSize{300, 200};
  options.position = LogicalPosition{100, 100};
  // The window is created hidden so that show() can be seen switching visibility.
  options.visible = false;
  auto window = create(options);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->is_visible(), false);
  ASSERT_TRUE(window->show());
  EXPECT_EQ(window->is_visible(), true);

  Win32Desktop desktop;
  const NativeHandle handle = *window->native_handle();
  ASSERT_TRUE(window->set_always_on_top(true));
  EXPECT_NE(*desktop.ex_style(handle) & kExStyleTopmost, 0u);
  ASSERT_TRUE(window->set_always_on_top(false));
  EXPECT_EQ(*desktop.ex_style(handle) & kExStyleTopmost, 0u);
  ASSERT_TRUE(window->set_skip_taskbar(true));
  EXPECT_NE(*desktop.ex_style(handle) & WS_EX_TOOLWINDOW, 0u);
  ASSERT_TRUE(window->set_decorations(false));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd(*window), GWL_STYLE)) & WS_CAPTION, 0u);

  // The scale is read before any move so that the logical-position check below uses the monitor
  // the window started on.
  const double scale = window->current_screen()->scale;
  ASSERT_TRUE(window->set_size(PhysicalSize{640, 360}));
  RECT client{};
  GetClientRect(hwnd(*window), &client);
  // set_size sizes the client area, not the outer frame.
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 360);
  ASSERT_TRUE(window->set_position(PhysicalPosition{120, 80}));
  EXPECT_EQ(window->outer_position(), (PhysicalPosition{120, 80}));
  ASSERT_TRUE(window->set_position(LogicalPosition{10, 20}));
  EXPECT_EQ(window->outer_position(),
            (PhysicalPosition{static_cast<std::int32_t>(10 * scale), static_cast<std::int32_t>(20 * scale)}));
  ASSERT_TRUE(window->center());
  const auto screen = *window->current_screen();
  const RECT centred = rect_of(*window);
  // The window's horizontal centre must match the work area's centre, allowing 1 px for integer
  // halving.
  EXPECT_NEAR(centred.left + (centred.right - centred.left) / 2,
              screen.work_x + static_cast<int>(screen.work_width) / 2, 1);

  // The direct calls on the same window.
  EXPECT_FALSE(desktop.is_remote_session());
  EXPECT_TRUE(desktop.is_window(handle));
  EXPECT_TRUE(desktop.is_window_visible(handle));
  EXPECT_EQ(desktop.window_rect(handle), (Rect{centred.left, centred.top, centred.right, centred.bottom}));
  ASSERT_TRUE(desktop.set_window_pos(handle, InsertAfter::kNoTopmost, 30, 40, 500, 300, kSwpNoActivate));
  // set_window_pos takes x, y, width and height, so the rectangle's right and bottom are 30+500
  // and 40+300.
  EXPECT_EQ(desktop.window_rect(handle), (Rect{30, 40, 530, 340}));
  ASSERT_TRUE(desktop.set_ex_style(handle, *desktop.ex_style(handle) | kExStyleNoActivate));
  EXPECT_NE(*desktop.ex_style(handle) & kExStyleNoActivate, 0u);
  const auto children = desktop.child_windows(handle);
  ASSERT_EQ(children.size(), 1u);  // the web view
  wchar_t class_name[64] = {};
  GetClassNameW(reinterpret_cast<HWND>(children[0]), class_name, 64);
  EXPECT_EQ(std::wstring(class_name), kStandInClass);
  ASSERT_TRUE(desktop.set_elliptic_region(handle, PhysicalSize{100, 100}));
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  // An elliptic region is not a rectangle, so GetWindowRgn reports COMPLEXREGION.
  EXPECT_EQ(GetWindowRgn(hwnd(*window), region), COMPLEXREGION);
  DeleteObject(region);
  // Handle 0 is rejected rather than treated as a window.
  EXPECT_FALSE(desktop.is_window(0));
  EXPECT_FALSE(desktop.window_rect(0).has_value());
  ASSERT_TRUE(desktop.set_cursor_position(PhysicalPosition{77, 66}));
  EXPECT_EQ(desktop.cursor_position(), (PhysicalPosition{77, 66}));
}

TEST_F(Win32ShellTest, NavigationsPassTheDecisionAndReportTheirLoads) {
  std::vector<std::string> asked;
  WindowOptions options;
  options.label = "main";
  options.content = BuiltinPage{"/index.html"};
  options.init_script = "window.shell = 1;";
  options.on_navigation = [&](const NavigationRequest& request) {
    const std::string& url = request.url;
    asked.push_back(url);
    // Any URL with the orvex-display: scheme is refused; every other URL is allowed.
    return url.rfind("orvex-display:", 0) == 0 ? NavigationDecision::kRefuse : NavigationDecision::kAllow;
  };
  auto window = create(options);
  ASSERT_TRUE(window);
  // While a window holds a label, creating another with the same label yields no window.
  EXPECT_EQ(shell_.create_window(options).window, nullptr);  // the label is taken
  // The built-in page "/index.html" is loaded from this URL; the test expects it both in the load
  // events and in the decisions asked.
  const std::string home = "https://orvex.localhost/index.html";
  ASSERT_TRUE(pump_until([&] { return loads_.size() == 2; }));
  EXPECT_EQ(loads_, (std::vector<std::string>{"main started " + home, "main finished " + home}));

  // The test channel: a page navigation the decision refuses loads nothing.
  HWND webview = FindWindowExW(hwnd(*window), nullptr, kStandInClass, L"main");
  ASSERT_NE(webview, nullptr);
  // The refused target adds no load event. Only the allowed one adds two, which brings the total
  // to 4.
  for (const std::string target : {"orvex-display://screen?id=x", "http://127.0.0.1:3030/"}) {
    const std::string command = "navigate " + target;
    COPYDATASTRUCT copy{kStandInCommand, static_cast<DWORD>(command.size()),
                        const_cast<char*>(command.data())};
    EXPECT_EQ(SendMessageW(webview, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), TRUE);
  }
  ASSERT_TRUE(pump_until([&] { return loads_.size() == 4; }));
  EXPECT_EQ(loads_[2], "main started http://127.0.0.1:3030/");
  // The decision is asked for the initial page as well as for both test-channel targets.
  EXPECT_EQ(asked, (std::vector<std::string>{home, "orvex-display://screen?id=x", "http://127.0.0.1:3030/"}));

  // Scripts from another thread arrive in order, after those of this one.
  window->evaluate_script("first()");
  // The worker is joined before pumping, so both scripts are queued before either runs.
  std::thread([&] { window->evaluate_script("second()"); }).join();
  ASSERT_TRUE(pump_until([&] { return record().find("main script second()") != std::string::npos; }));
  const std::string text = record();
  EXPECT_LT(text.find("main script first()"), text.find("main script second()"));
  EXPECT_NE(text.find("main navigate orvex-display://screen?id=x refused"), std::string::npos);
  // The init script is recorded against the initial page's URL.
  EXPECT_NE(text.find("main init-script " + home), std::string::npos);
}

TEST_F(Win32ShellTest, OperationsFromAnotherThreadRunOnTheUiThreadInOrder) {
  WindowOptions options;
  options.label = "threads";
  options.content = std::string("about:blank");
  options.inner_size = LogicalSize{200, 100};
  auto window = create(options);
  ASSERT_TRUE(window);
  std::vector<int> order;
  bool done = false;
  std::optional<bool> fullscreen;
  std::thread worker([&] {
    shell_.post_to_ui([&] { order.push_back(1); });
    window->set_fullscreen(true);  // waits for the UI thread
    shell_.post_to_ui([&] { order.push_back(2); });
    fullscreen = window->is_fullscreen();
    shell_.post_to_ui([&] { done = true; });
  });
  // The join comes after the pump. The worker's set_fullscreen waits on the UI thread, which is
  // this thread while it pumps.
  EXPECT_TRUE(pump_until([&] { return done; }));
  worker.join();
  // 1 before 2 shows that posted tasks and the full-screen call run in the order the worker issued
  // them.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(fullscreen, true);
}

TEST(Win32SingleInstance, LaterLaunchHandsItsRequestToTheInstance) {
  // The process id keeps the identifier distinct from other processes that run this test.
  const std::string identifier = "com.lanterbrook.orvex.test-" + std::to_string(GetCurrentProcessId());
  std::vector<LaunchRequest> received;
  Win32SingleInstance first(identifier);
  ASSERT_EQ(
      first.claim({{"--autostart"}, "C:\\"}, [&](const LaunchRequest& later) { received.push_back(later); }),
      SingleInstance::Claim::kFirst);
  // The first instance owns a window whose class ends in "-sic" and whose title ends in "-siw",
  // both built from the identifier.
  EXPECT_NE(FindWindowW(widen(identifier + "-sic").c_str(), widen(identifier + "-siw").c_str()), nullptr);

  Win32SingleInstance second(identifier, std::chrono::seconds(2));
  // The arguments include a space, an empty string and a non-ASCII UTF-8 argument, and all must
  // survive the hand-over unchanged.
  const LaunchRequest handed{{"--flag", "with space", "", "caf\xC3\xA9"}, "C:\\Users\\me"};
  // The second launch is the one that hands over, so its own callback must never run.
  EXPECT_EQ(second.claim(handed, [](const LaunchRequest&) { ADD_FAILURE() << "not the instance"; }),
            SingleInstance::Claim::kHandedOver);
  // The instance hears of it from its loop, not inside the sender's call.
  EXPECT_TRUE(received.empty());
  ASSERT_TRUE(pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].arguments, handed.arguments);
  EXPECT_EQ(received[0].working_folder, handed.working_folder);

  // After a release the next launch is the instance again.
  first.release();
  Win32SingleInstance third(identifier);
  EXPECT_EQ(third.claim({{}, "C:\\"}, [](const LaunchRequest&) {}), SingleInstance::Claim::kFirst);
}

TEST(Win32SingleInstance, RequestEncodingRoundTripsAndRefusesBrokenData) {
  const LaunchRequest request{{"a", "", "b c"}, "C:\\x"};
  const auto decoded = decode_launch_request(encode_launch_request(request));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->arguments, request.arguments);
  EXPECT_EQ(decoded->working_folder, request.working_folder);
  // A buffer with no end marker, and an empty buffer, both decode to nullopt.
  EXPECT_FALSE(decode_launch_request(std::wstring_view(L"no end", 6)).has_value());
  EXPECT_FALSE(decode_launch_request(std::wstring_view()).has_value());
}

TEST(Win32Tray, MenuShowsTheModelsChecksSubmenusAndDisabledItems) {
  TrayMenu menu;
  menu.push_back({TrayMenuItem::Kind::kPlain, "show", "Show", true, false, {}});
  menu.push_back({TrayMenuItem::Kind::kSeparator, "", "", true, false, {}});
  menu.push_back({TrayMenuItem::Kind::kCheck, "fullscreen", "Full screen", true, true, {}});
  TrayMenuItem screens{TrayMenuItem::Kind::kSubmenu, "", "Screen", true, false, {}};
  screens.children.push_back({TrayMenuItem::Kind::kCheck, "screen:a", "A", true, false, {}});
  screens.children.push_back({TrayMenuItem::Kind::kPlain, "screen:none", "None", false, false, {}});
  menu.push_back(screens);
  std::map<UINT, std::string> commands;
  HMENU popup = Win32Tray::build_menu(menu, commands);
  ASSERT_NE(popup, nullptr);
  // There are four top-level entries: show, the separator, full screen and the submenu.
  EXPECT_EQ(GetMenuItemCount(popup), 4);
  // Command ids start at 1 and go depth first to every item except the separator and the submenu
  // heading.
  EXPECT_EQ(commands, (std::map<UINT, std::string>{
                          {1, "show"}, {2, "fullscreen"}, {3, "screen:a"}, {4, "screen:none"}}));
  EXPECT_NE(GetMenuState(popup, 2, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(popup, 1, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // Queried by position, index 1 is the separator; queried by command, id 1 is "show".
  EXPECT_NE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  HMENU submenu = GetSubMenu(popup, 3);
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(GetMenuState(submenu, 3, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // The disabled item is greyed.
  EXPECT_NE(GetMenuState(submenu, 4, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // Destroying the popup also destroys the submenu attached to it.
  DestroyMenu(popup);
}

}  // namespace
}  // namespace orvex::win32
