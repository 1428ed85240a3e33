#include "platform/win32/app/system_dll_search.h"

#include <windows.h>

namespace orvex::win32 {

void search_system_dlls_in_system32_only() {
  // Windows 10 always has it; should it fail, the system's default order
  // stands and the delay-loaded DLLs are still looked up after start only.
  (void)SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace orvex::win32
