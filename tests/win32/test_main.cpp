// test_win32's entry: GoogleTest, or a child-process helper when the tests
// start this same program to observe what a child receives.
//   --child-echo <args...>   prints each argument on its own line (UTF-8)
//                            to standard output, "err" to standard error,
//                            and exits with 7
//   --child-sleep <ms>       sleeps, then exits with 0
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/win32_text.h"

int main(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count >= 2) {
    const std::wstring mode = wide[1];
    if (mode == L"--child-echo") {
      for (int i = 2; i < count; ++i) std::printf("%s\n", orvex::win32::narrow(wide[i]).c_str());
      std::fflush(stdout);
      std::fprintf(stderr, "err\n");
      return 7;
    }
    if (mode == L"--child-sleep" && count == 3) {
      Sleep(static_cast<DWORD>(std::stoul(wide[2])));
      return 0;
    }
  }
  LocalFree(wide);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
