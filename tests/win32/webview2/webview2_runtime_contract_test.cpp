// The web view contract on the WebView2 adapter with the runtime installed on
// this machine, reached through the real loader (no double): the same pages
// as every web view, served on loopback, driven by the pages' own scripts.
// Where no runtime is installed (Wine has none) every case is skipped and
// says why.
#include <windows.h>

#include <WebView2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/webview2/webview2_environment.h"
#include "platform/win32/webview2/webview2_factory.h"
#include "platform/win32/webview_failure.h"
#include "platform/win32/win32_window_shell.h"
#include "tests/webview_contract/served_harness.h"
#include "tests/win32/test_support.h"

namespace orvex::contract {
namespace {

// Why the web view cannot run here, or nothing when a runtime is installed.
std::optional<std::string> missing_runtime() {
  // The loader as the product loads it: by its full path beside the program.
  const win32::WebView2Runtime runtime = win32::loader_runtime();
  if (runtime.browser_version == nullptr) {
    return std::string(
               "WebView2Loader.dll could not be loaded from beside test_win32.exe: the real-runtime ") +
           "cases run where the loader and a runtime are";
  }
  LPWSTR version = nullptr;
  const HRESULT result = runtime.browser_version(nullptr, &version);
  const bool found = SUCCEEDED(result) && version != nullptr && *version != L'\0';
  CoTaskMemFree(version);
  if (found) return std::nullopt;
  return "no WebView2 Runtime is installed on this machine (the loader answered HRESULT " +
         win32::hresult_hex(result) + "): the real-runtime cases run where one is";
}

// A runtime process's windows are not the test's: a page's popup would be
// one of them.
bool is_runtime_process(DWORD process) {
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) return false;
  wchar_t path[MAX_PATH + 1] = {};
  DWORD length = MAX_PATH;
  const bool named = QueryFullProcessImageNameW(handle, 0, path, &length) != 0;
  CloseHandle(handle);
  if (!named) return false;
  std::wstring name(path, length);
  name = name.substr(name.find_last_of(L'\\') + 1);
  return CompareStringOrdinal(name.c_str(), -1, L"msedgewebview2.exe", -1, TRUE) == CSTR_EQUAL;
}

BOOL CALLBACK count_visible(HWND window, LPARAM count) {
  if (!IsWindowVisible(window)) return TRUE;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() || is_runtime_process(process)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

class WebView2RuntimeHarness final : public ServedHarness {
 public:
  WebView2RuntimeHarness()
      : webviews_(folder_.file("EBWebView"), [this](const std::string& reason, bool) { failure_ = reason; }),
        shell_(webviews_) {}
  ~WebView2RuntimeHarness() override {
    EXPECT_EQ(failure_, "") << "the adapter reported a failure";
    if (auto window = shell_.find_window("main")) window->close();
    // The browser process lets go of its data folder once its last web view
    // is gone.
    win32::testing::pump_until([] { return false; }, std::chrono::milliseconds(500));
  }

  WindowShell& shell() override { return shell_; }
  bool run_until(const std::function<bool()>& done) override {
    return win32::testing::pump_until(done, std::chrono::seconds(30));
  }
  // Top-level windows of this process and of the runtime's, besides the
  // shell's own.
  int foreign_windows() override {
    int count = 0;
    EnumWindows(count_visible, reinterpret_cast<LPARAM>(&count));
    return count - 1;
  }

 protected:
  // The runtime takes input from the system, not from messages posted to
  // its windows: the pointer is moved there and pressed.
  void click(Window& window, int x, int y) override {
    const auto handle = window.native_handle();
    ASSERT_TRUE(handle.has_value());
    const HWND hwnd = reinterpret_cast<HWND>(*handle);
    SetForegroundWindow(hwnd);
    POINT point{x, y};
    ClientToScreen(hwnd, &point);
    SetCursorPos(point.x, point.y);
    INPUT inputs[2]{};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u) << "the click could not be sent";
  }

 private:
  win32::testing::TempFolder folder_;
  std::string failure_;
  win32::WebView2Factory webviews_;
  win32::Win32WindowShell shell_;
};

void skip_because(const std::string& reason) {
  GTEST_SKIP() << reason;
}

std::unique_ptr<Harness> make_runtime_harness() {
  static const std::optional<std::string> missing = missing_runtime();
  if (missing) {
    skip_because(*missing);
    return nullptr;
  }
  return std::make_unique<WebView2RuntimeHarness>();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(WebView2Runtime, WebViewContract,
                         ::testing::Values(HarnessFactory(make_runtime_harness)));

}  // namespace orvex::contract
