#include "platform/win32/win32_opener.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <system_error>
#include <thread>

#include "core/platform_rules/windows_command_line.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

bool shell_execute(const std::wstring& file, const std::wstring* parameters) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters != nullptr ? parameters->c_str() : nullptr;
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != 0;
}

bool run_on_own_thread(std::function<void()> work) {
  try {
    std::thread([work = std::move(work)] {
      // Handlers may be COM objects; the shell wants a single-threaded
      // apartment without OLE 1 DDE on the thread that calls it.
      const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      work();
      if (SUCCEEDED(com)) CoUninitialize();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool has_url_scheme(const std::string& target) {
  const auto colon = target.find(':');
  if (colon == std::string::npos || colon < 2 || !is_ascii_letter(target[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = target[i];
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Win32Opener::Win32Opener(Runner runner) : runner_(runner ? std::move(runner) : Runner(run_on_own_thread)) {}

bool Win32Opener::open(const std::string& target) {
  std::wstring wide = widen(target);
  if (!has_url_scheme(target)) return shell_execute(wide, nullptr);
  return runner_([wide = std::move(wide)] { shell_execute(wide, nullptr); });
}

bool Win32Opener::reveal(const std::string& file) {
  // Explorer opens a window for a missing file too.
  if (GetFileAttributesW(widen(file).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  const std::wstring parameters = L"/select," + widen(quote_windows_argument(file));
  return shell_execute(L"explorer.exe", &parameters);
}

bool Win32Opener::launch(const std::string& program, const std::vector<std::string>& arguments) {
  const std::wstring parameters = widen(windows_launch_parameters(arguments));
  return shell_execute(widen(program), &parameters);
}

}  // namespace orvex::win32
