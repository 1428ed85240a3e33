// The web view contract on the stand-in web view, under Wine: the same suite
// as every web view, driven through the stand-in's test channel (the page
// acts as a script of the top document or of a frame would) and read from
// its record.
#include <windows.h>

#include <memory>
#include <sstream>
#include <string>

#include "platform/win32/standin_webview.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_window_shell.h"
#include "tests/webview_contract/contract.h"
#include "tests/win32/test_support.h"

namespace orvex::contract {
namespace {

// EnumWindows callback that counts the top-level windows owned by this process that are visible.
// It always returns TRUE, so the enumeration covers every top-level window. The LPARAM carries a
// pointer to the int being counted.
BOOL CALLBACK count_own(HWND window, LPARAM count) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && IsWindowVisible(window)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

class StandInHarness final : public Harness {
 public:
  // Members are built in declaration order, so folder_ exists before webviews_ takes the path of
  // its record file, and webviews_ exists before shell_ is built over it.
  StandInHarness() : webviews_(folder_.file("record.txt")), shell_(webviews_) {}
  ~StandInHarness() override {
    // Closing "main" only posts work to the message loop. The predicate never holds, so the pump
    // runs for the full 50 ms and lets that work finish before the members are destroyed.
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

  void top_does(Window& window, Act act, const std::string& url) override {
    if (url == unreachable_url() && !unreachable_declared_) {
      send(window, "unreachable " + url);
      unreachable_declared_ = true;
    }
    // kNavigate maps to "navigate"; every other act maps to "open".
    send(window, (act == Act::kNavigate ? "navigate " : "open ") + url);
  }
  void frame_does(Window& window, Act act, const std::string& url) override {
    switch (act) {
      case Act::kNavigate:
        // Each act maps to a "frame-" command. kBlobTop ignores the URL and always sends the fixed
        // argument "blob".
        return send(window, "frame-navigate " + url);
      case Act::kOpenWindow:
        return send(window, "frame-open " + url);
      case Act::kNavigateTop:
        return send(window, "frame-navigate-top " + url);
      case Act::kBlobTop:
        return send(window, "frame-tap-blob-top blob");
    }
  }
  void top_taps(Window& window, Act act, const std::string& url) override {
    // kOpenWindow maps to the gesture form "open-gesture"; every other act maps to "tap-navigate".
    send(window, (act == Act::kOpenWindow ? "open-gesture " : "tap-navigate ") + url);
  }
  void frame_taps(Window& window, Act act, const std::string& url) override {
    switch (act) {
      case Act::kNavigate:
        // The tap variants differ from frame_does only for opening a window and navigating the
        // top, which use the gesture commands. A plain navigation and the blob case are identical
        // to frame_does.
        return send(window, "frame-navigate " + url);
      case Act::kOpenWindow:
        return send(window, "frame-open-gesture " + url);
      case Act::kNavigateTop:
        return send(window, "frame-tap-navigate-top " + url);
      case Act::kBlobTop:
        return send(window, "frame-tap-blob-top blob");
    }
  }
  // Port 9 (discard) is closed on a loopback that serves nothing.
  std::string unreachable_url() override { return "http://127.0.0.1:9/"; }
  void top_navigates_twice(Window& window, const std::string& first, const std::string& second) override {
    // The two commands are sent back to back with no pumping in between, so the second arrives
    // before the first can have finished.
    send(window, "navigate " + first);
    send(window, "navigate " + second);
  }

  // The stand-in reports loads from its message queue: everything asked for
  // is handled once the queue has run dry.
  Report report(Window& window) override {
    // A 100 ms pump with a predicate that never holds, so the queue is drained before the record
    // is read.
    win32::testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
    Report report;
    std::istringstream lines(record());
    std::string line;
    int documents = 0;
    bool document_exists = false;
    while (std::getline(lines, line)) {
      // A line such as "main navigate X allowed" marks a new top document. It resets init_runs, so
      // init_runs counts only the runs in the latest document: "allowed" followed by two
      // init-script lines gives 2. frame_init_runs is never reset. The size check keeps the substr
      // within bounds.
      if (line.rfind("main navigate ", 0) == 0 && line.size() > 8 &&
          line.substr(line.size() - 8) == " allowed") {
        ++documents;
        report.init_runs = 0;
      }
      if (line.rfind("main init-script ", 0) == 0) ++report.init_runs;
      if (line.rfind("main frame-init-script ", 0) == 0) ++report.frame_init_runs;
      // document_exists turns true at the first top init-script line and never turns back.
      if (line.rfind("main init-script ", 0) == 0) document_exists = true;
      // Recorded before any document existed, it ran in none.
      if (line == "main script " + early_script() && document_exists) ++report.evaluated;
    }
    // The number of allowed top navigations, as text, for example "2".
    report.document = std::to_string(documents);
    report.focused = GetFocus() == view(window);
    return report;
  }

  int foreign_windows() override {
    int count = 0;
    EnumWindows(count_own, reinterpret_cast<LPARAM>(&count));
    // One less than the number of visible windows this process owns.
    return count - 1;
  }

 private:
  static HWND view(Window& window) {
    return FindWindowExW(reinterpret_cast<HWND>(*window.native_handle()), nullptr, win32::kStandInClass,
                         L"main");
  }
  void send(Window& window, const std::string& command) {
    // The byte count excludes the terminating null, so the receiver gets exactly the command's
    // characters.
    COPYDATASTRUCT copy{win32::kStandInCommand, static_cast<DWORD>(command.size()),
                        const_cast<char*>(command.data())};
    // SendMessageW is synchronous, so the command has been handled when it returns. On failure the
    // command is streamed into the message.
    EXPECT_EQ(SendMessageW(view(window), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), TRUE) << command;
  }
  std::string record() {
    win32::Win32Files files;
    // Reads at most 1 << 20 = 1048576 bytes. An unreadable file yields "", which makes report
    // count zero of everything.
    return files.read(folder_.file("record.txt"), 1 << 20).value_or("");
  }

  win32::testing::TempFolder folder_;
  bool unreachable_declared_ = false;
  win32::StandInWebViewFactory webviews_;
  win32::Win32WindowShell shell_;
};

}  // namespace

// The factory lambda returns a new StandInHarness each time it is called.
INSTANTIATE_TEST_SUITE_P(StandIn, WebViewContract, ::testing::Values(HarnessFactory([] {
                           return std::make_unique<StandInHarness>();
                         })));

}  // namespace orvex::contract
