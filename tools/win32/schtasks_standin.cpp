// Stands in for schtasks.exe under Wine (whose own cannot change or run
// tasks). By default it answers every call as the real one does for a task
// that does not exist, so the shell's runs see a machine without the
// backend's task. With ORVEX_SCHTASKS_TASK_TO_RUN set, the task exists and
// runs that program: "/Query ... /V /FO CSV /NH" answers with its CSV line,
// and every other call succeeds. Each call's command line is appended to
// the file ORVEX_SCHTASKS_RECORD names, when set.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD length = GetEnvironmentVariableW(name, value, 4096);
  if (length == 0 || length >= 4096) return {};
  return std::wstring(value, length);
}

std::string utf8(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring record = variable(L"ORVEX_SCHTASKS_RECORD");
  if (!record.empty()) {
    if (FILE* file = _wfopen(record.c_str(), L"ab")) {
      std::fprintf(file, "%s\n", utf8(GetCommandLineW()).c_str());
      std::fclose(file);
    }
  }
  const std::wstring task_to_run = variable(L"ORVEX_SCHTASKS_TASK_TO_RUN");
  if (task_to_run.empty()) {
    std::fputs("ERROR: The system cannot find the file specified.\r\n", stderr);
    return 1;
  }
  if (argc > 1 && std::wcscmp(argv[1], L"/Query") == 0) {
    // HostName, TaskName, Next Run Time, Status, Logon Mode, Last Run Time,
    // Last Result, Author, Task To Run, Start In, ...
    std::printf(
        "\"HOST\",\"\\Orvex Edge Widget\",\"N/A\",\"Ready\",\"Interactive only\",\"N/A\",\"267011\","
        "\"HOST\\user\",\"%s\",\"N/A\",\"Starts the Orvex dashboard backend at sign-in.\"\r\n",
        utf8(task_to_run).c_str());
  }
  return 0;
}
