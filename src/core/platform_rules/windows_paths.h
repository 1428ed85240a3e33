// Where the shell finds the Windows programs it starts. They are always
// started by full path under the system folder, never through the search
// path: a program of the same name planted in the working folder or on PATH
// must not run in their place with the user's rights.
#pragma once

#include <string>
#include <string_view>

#include "core/ports/env.h"

namespace orvex {

inline constexpr std::string_view kDefaultSystemRoot = "C:\\Windows";

// The value of SystemRoot, or "C:\Windows" when it is unset, not valid text,
// or not an absolute path (an empty or relative value would make the programs
// below relative to the working folder again).
std::string windows_system_root(const Env& env);

// "<system root>\System32\<file>".
std::string system32_program(const Env& env, std::string_view file);

// "<system root>\System32\WindowsPowerShell\v1.0\powershell.exe".
std::string powershell_program(const Env& env);

// "<system root>\System32\reg.exe" and "<system root>\System32\schtasks.exe".
std::string reg_program(const Env& env);
std::string schtasks_program(const Env& env);

}  // namespace orvex
