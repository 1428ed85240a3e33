/*
 * Backs the Win32 tests with three helpers: a temporary folder per TempFolder object, removed with
 * its contents through the shell when the object dies; a message pump that dispatches this
 * thread's messages until a condition holds or a deadline passes; and the running program's own
 * path.
 */
#include "tests/win32/test_support.h"

#include <shellapi.h>

#include <atomic>

#include "platform/win32/win32_text.h"

namespace orvex::win32::testing {

TempFolder::TempFolder() {
  // Shared by every TempFolder in the process, so two folders made one after another differ, e.g.
  // orvex-win32-test-1234-0 then orvex-win32-test-1234-1. The process id keeps test processes that
  // run side by side apart.
  static std::atomic<int> counter{0};
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, base);
  path_ = narrow(base) + "orvex-win32-test-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(counter++);
  CreateDirectoryW(widen(path_).c_str(), nullptr);
}

TempFolder::~TempFolder() {
  // SHFileOperationW wants a list ended by two NULs.
  std::wstring from = widen(path_);
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_NO_UI;
  SHFileOperationW(&operation);
}

bool pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

std::string own_executable() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return narrow(std::wstring_view(path, length));
}

}  // namespace orvex::win32::testing
