#include "platform/win32/win32_opener.h"

#include <windows.h>

#include <shellapi.h>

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

}  // namespace

bool Win32Opener::open(const std::string& target) {
  return shell_execute(widen(target), nullptr);
}

bool Win32Opener::reveal(const std::string& file) {
  const std::wstring parameters = L"/select," + widen(quote_windows_argument(file));
  return shell_execute(L"explorer.exe", &parameters);
}

bool Win32Opener::launch(const std::string& program, const std::vector<std::string>& arguments) {
  const std::wstring parameters = widen(windows_launch_parameters(arguments));
  return shell_execute(widen(program), &parameters);
}

}  // namespace orvex::win32
