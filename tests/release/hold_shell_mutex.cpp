// Holds the shell's single-instance mutex for the number of seconds given,
// as a shell that does not end would: the installer's update then gives up.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const long seconds = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 90;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"com.lanterbrook.orvex-sim");
  if (mutex == nullptr) return 1;
  Sleep(static_cast<DWORD>(seconds) * 1000);
  CloseHandle(mutex);
  return 0;
}
