// Stands in for schtasks.exe under Wine (whose own cannot change or run
// tasks): it answers every call as the real one does for a task that does
// not exist, so the shell's runs see a machine without the backend's task.
#include <cstdio>

int wmain(int, wchar_t**) {
  std::fputs("ERROR: The system cannot find the file specified.\r\n", stderr);
  return 1;
}
