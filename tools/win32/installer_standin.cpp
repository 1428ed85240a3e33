// Stands in for a downloaded installer in the Wine update run: it appends
// the command line it was started with, as UTF-8, to the file named by
// ORVEX_INSTALLER_RECORD, so the test sees that the shell handed over to
// exactly this program with the installer's arguments.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int, wchar_t**) {
  wchar_t record[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"ORVEX_INSTALLER_RECORD", record, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 2;
  const wchar_t* command_line = GetCommandLineW();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, command_line, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return 3;
  std::string text(static_cast<std::size_t>(bytes - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, command_line, -1, text.data(), bytes, nullptr, nullptr);
  FILE* file = _wfopen(record, L"ab");
  if (file == nullptr) return 4;
  std::fprintf(file, "%s\n", text.c_str());
  std::fclose(file);
  return 0;
}
