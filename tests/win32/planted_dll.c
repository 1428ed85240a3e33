/* A dwmapi.dll someone put beside orvex.exe: when a process loads it, it
   leaves a file named by ORVEX_PLANTED_MARK, and it answers the one function
   orvex.exe calls, so that a program importing it still starts. */
#include <windows.h>

HRESULT WINAPI DwmExtendFrameIntoClientArea(HWND window, const void* margins) {
  (void)window;
  (void)margins;
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t mark[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ORVEX_PLANTED_MARK", mark, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }
  return TRUE;
}
