// The simulated platform must behave like the real ones where the core can
// observe it, or tests on it prove nothing.
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_window_shell.h"

namespace orvex::sim {
namespace {

// Each test starts with DISPLAY1, 1920x1080 at the origin with scale 1.25, and DISPLAY2, 2560x720
// to its right at x 1920.
class SimPlatformTest : public ::testing::Test {
 protected:
  SimPlatformTest() {
    screens_.set_screens(ScreenList{make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0, 1.25),
                                    make_screen("\\\\.\\DISPLAY2", 2560, 720, 1920, 0)});
  }

  // Names a window with an empty label "main", fails the test if creation reports an error, and
  // returns the simulated window looked up by that label.
  std::shared_ptr<SimWindow> make_window(WindowOptions options = {}) {
    if (options.label.empty()) options.label = "main";
    auto result = shell_.create_window(options);
    EXPECT_TRUE(result.window) << result.error;
    return shell_.sim_window(options.label);
  }

  // Members are built in declaration order. The trace and screens must exist before the shell that
  // takes them, and the shell before the desktop.
  SimTrace trace_;
  SimScreens screens_;
  SimWindowShell shell_{trace_, screens_};
  SimDesktop desktop_{trace_, shell_};
};

// The window's corner 2000,100 lies on DISPLAY2, so full screen covers 1920,0 to 4480,720. Leaving
// full screen brings back the 1000-wide windowed size.
TEST_F(SimPlatformTest, FullScreenCoversTheScreenThatHoldsTheWindowAndLeavingRestoresTheSize) {
  auto window = make_window();
  window->set_size(PhysicalSize{1000, 500});
  window->set_position(PhysicalPosition{2000, 100});
  window->set_fullscreen(true);
  auto state = window->state();
  EXPECT_EQ((Rect{state.x, state.y, state.x + int(state.width), state.y + int(state.height)}),
            (Rect{1920, 0, 4480, 720}));
  EXPECT_EQ(window->current_screen()->name, "\\\\.\\DISPLAY2");
  window->set_fullscreen(false);
  state = window->state();
  EXPECT_EQ(state.width, 1000u);
  EXPECT_FALSE(state.fullscreen);
}

// Full screen on a named screen goes there whatever the window's position;
// a screen that is gone by then leaves the one that holds the window.
TEST_F(SimPlatformTest, FullScreenOnAScreenCoversThatScreenWhereverTheWindowIs) {
  struct Case {
    const char* what;
    ScreenInfo asked;
    Rect covered;
  };
  // The window sits at 100,100 on DISPLAY1. DISPLAY3 is not among the screens, so asking for it
  // covers DISPLAY1's 0,0 to 1920,1080.
  const Case cases[] = {
      {"the other screen", make_screen("\\\\.\\DISPLAY2", 2560, 720, 1920, 0), Rect{1920, 0, 4480, 720}},
      {"the window's own screen", make_screen("\\\\.\\DISPLAY1", 1920, 1080, 0, 0, 1.25),
       Rect{0, 0, 1920, 1080}},
      {"a screen no longer there", make_screen("\\\\.\\DISPLAY3", 1280, 1024, -1280, 0),
       Rect{0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WindowOptions options;
    // Each case needs its own label, since a second window with the same label cannot be created.
    options.label = c.what;
    auto window = make_window(options);
    window->set_size(PhysicalSize{1000, 500});
    window->set_position(PhysicalPosition{100, 100});
    ASSERT_TRUE(window->set_fullscreen_on(c.asked));
    auto state = window->state();
    EXPECT_TRUE(state.fullscreen);
    EXPECT_EQ((Rect{state.x, state.y, state.x + int(state.width), state.y + int(state.height)}), c.covered);
    // Moving over from full screen elsewhere keeps the windowed size.
    window->set_fullscreen_on(make_screen("\\\\.\\DISPLAY2", 2560, 720, 1920, 0));
    window->set_fullscreen(false);
    EXPECT_EQ(window->state().width, 1000u);
  }
}

// At 0,0 the window is on DISPLAY1, whose scale is 1.25, so 800x400 logical becomes 1000x500.
// Centering gives (1920-1000)/2 = 460 and (1080-500)/2 = 290.
TEST_F(SimPlatformTest, LogicalSizesUseTheScaleOfTheWindowsScreenAndCenterUsesItsWorkArea) {
  auto window = make_window();
  window->set_position(PhysicalPosition{0, 0});
  window->set_size(LogicalSize{800, 400});
  EXPECT_EQ(window->state().width, 1000u);
  EXPECT_EQ(window->state().height, 500u);
  window->center();
  EXPECT_EQ(window->outer_position(), (PhysicalPosition{460, 290}));
}

// With operations refused, hide and set_position return false and the window stays visible. The
// trace still records the move, marked as refused.
TEST_F(SimPlatformTest, ARefusingWindowChangesNothingAndSaysSo) {
  auto window = make_window();
  window->refuse_operations(true);
  EXPECT_FALSE(window->hide());
  EXPECT_FALSE(window->set_position(PhysicalPosition{5, 5}));
  EXPECT_TRUE(window->state().visible);
  EXPECT_EQ(trace_.entries_of("window main").back(), "move 5,5 (refused)");
}

// always_on_top sets the topmost extended style. A set_window_pos to kNoTopmost that neither
// moves, sizes nor activates the window clears that style.
TEST_F(SimPlatformTest, TopmostIsAnExtendedStyleThatSetWindowPosCanDrop) {
  WindowOptions options;
  options.always_on_top = true;
  auto window = make_window(options);
  const auto handle = *window->native_handle();
  EXPECT_TRUE(*desktop_.ex_style(handle) & kExStyleTopmost);
  desktop_.set_window_pos(handle, InsertAfter::kNoTopmost, 0, 0, 0, 0,
                          kSwpNoActivate | kSwpNoMove | kSwpNoSize);
  EXPECT_FALSE(*desktop_.ex_style(handle) & kExStyleTopmost);
}

// A foreign window is brought to the front first, so set_focus has to take the foreground back.
// child_windows lists the grandchild after its parent. A closed window no longer counts as a
// window and cannot be made foreground.
TEST_F(SimPlatformTest, FocusMakesTheWindowTheForegroundAndChildrenAreListedDepthFirst) {
  auto window = make_window();
  const auto handle = *window->native_handle();
  const auto game = desktop_.add_foreign_window({0, 0, 1920, 1080});
  desktop_.bring_to_front(game);
  window->set_focus();
  EXPECT_EQ(desktop_.foreground_window(), handle);
  const auto child = desktop_.add_child_window(handle);
  const auto grandchild = desktop_.add_child_window(child);
  EXPECT_EQ(desktop_.child_windows(handle), (std::vector<NativeHandle>{child, grandchild}));
  desktop_.close_window(game);
  EXPECT_FALSE(desktop_.is_window(game));
  EXPECT_FALSE(desktop_.set_foreground_window(game));
}

// rename and unplug return true for a screen that is present. Setting nullopt makes both list and
// primary unreadable.
TEST_F(SimPlatformTest, ScreensCanBeUnpluggedRenamedAndMadeUnreadable) {
  EXPECT_EQ(screens_.primary()->name, "\\\\.\\DISPLAY1");
  EXPECT_TRUE(screens_.rename("\\\\.\\DISPLAY2", "\\\\.\\DISPLAY3"));
  EXPECT_EQ(screens_.list()->at(1).name, "\\\\.\\DISPLAY3");
  EXPECT_TRUE(screens_.unplug("\\\\.\\DISPLAY3"));
  EXPECT_EQ(screens_.list()->size(), 1u);
  screens_.set_screens(std::nullopt);
  EXPECT_FALSE(screens_.list().has_value());
  EXPECT_FALSE(screens_.primary().has_value());
}

TEST_F(SimPlatformTest, NavigationRunsTheWindowsHandlerAndOnlyAllowedPagesLoad) {
  std::vector<std::string> loads;
  shell_.set_page_load_handler([&](const std::string& label, const std::string& url, PageLoadEvent event) {
    const char* what = event == PageLoadEvent::kStarted    ? " started"
                       : event == PageLoadEvent::kFinished ? " finished"
                                                           : " failed";
    loads.push_back(label + " " + url + what);
  });
  std::vector<NavigationRequest> asked;
  WindowOptions options;
  options.on_navigation = [&](const NavigationRequest& request) {
    asked.push_back(request);
    return request.url.rfind("http://127.0.0.1", 0) == 0 ? NavigationDecision::kAllow
                                                         : NavigationDecision::kRefuse;
  };
  make_window(options);
  const std::string first_page = shell_.sim_window("main")->state().url;
  EXPECT_EQ(shell_.navigate("main", "orvex-home:return"), NavigationDecision::kRefuse);
  EXPECT_EQ(shell_.navigate("main", "http://127.0.0.1:3030/"), NavigationDecision::kAllow);
  EXPECT_EQ(loads, (std::vector<std::string>{"main http://127.0.0.1:3030/ started",
                                             "main http://127.0.0.1:3030/ finished"}));
  EXPECT_EQ(shell_.navigate("nowhere", "http://127.0.0.1/"), std::nullopt);
  // Who asked: the page on show, no input unless the world says so.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].top_document_url, first_page);
  EXPECT_EQ(asked[1].top_document_url, first_page);
  EXPECT_FALSE(asked[1].user_initiated || asked[1].top_document_gesture || asked[1].new_window);
  // A request built by hand carries its gesture and user flags through to the handler, which still
  // refuses the non-http URL.
  NavigationRequest tap{.url = "orvex-home:return",
                        .top_document_url = "http://127.0.0.1:3030/",
                        .top_document_gesture = true,
                        .user_initiated = true};
  EXPECT_EQ(shell_.navigate("main", tap), NavigationDecision::kRefuse);
  EXPECT_TRUE(asked.back().top_document_gesture && asked.back().user_initiated);

  // A failed load is decided, reports "failed" alone, and leaves the page.
  loads.clear();
  // navigate_failing still asks the handler. The allowed URL reports only failed, the refused one
  // reports nothing, and the window keeps the page it had.
  EXPECT_EQ(shell_.navigate_failing("main", "http://127.0.0.1:3031/"), NavigationDecision::kAllow);
  EXPECT_EQ(shell_.navigate_failing("main", "orvex-home:return"), NavigationDecision::kRefuse);
  EXPECT_EQ(loads, (std::vector<std::string>{"main http://127.0.0.1:3031/ failed"}));
  EXPECT_EQ(shell_.sim_window("main")->state().url, "http://127.0.0.1:3030/");
}

// fail_next_create affects one creation of that label: the first spotlight attempt fails with the
// given error and the next succeeds. A label already in use fails on its own.
TEST_F(SimPlatformTest, LabelsAreUniqueAndCreationCanBeMadeToFail) {
  make_window();
  EXPECT_FALSE(shell_.create_window(WindowOptions{.label = "main"}).window);
  shell_.fail_next_create("spotlight", "webview could not start");
  const auto failed = shell_.create_window(WindowOptions{.label = "spotlight"});
  EXPECT_FALSE(failed.window);
  EXPECT_EQ(failed.error, "webview could not start");
  EXPECT_TRUE(shell_.create_window(WindowOptions{.label = "spotlight"}).window);
}

}  // namespace
}  // namespace orvex::sim
