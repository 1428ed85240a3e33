// Where orvex.exe looks for the system DLLs it loads after start.
#pragma once

namespace orvex::win32 {

// Limits the search for DLLs loaded by name from here on (the delay-loaded
// dwmapi.dll and winhttp.dll among them) to System32: never the program's
// own folder, the working folder or PATH, where a DLL of the same name could
// have been put. Call it first thing in the program; a DLL that ships beside
// the program is loaded by its full path.
void search_system_dlls_in_system32_only();

}  // namespace orvex::win32
