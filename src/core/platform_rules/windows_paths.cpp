/*
 * Builds full paths of system programs under the Windows system root. SystemRoot is used only when
 * it looks absolute; otherwise the built-in default is used. The path is assembled by joining the
 * root, System32 and the file name.
 */
#include "core/platform_rules/windows_paths.h"

namespace orvex {
namespace {

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// "X:\..." or a UNC path "\\server\...".
bool is_absolute_windows_path(std::string_view path) {
  if (path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
  // Two separators followed by a name, so \\server qualifies but \\\server does not.
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2]);
}

std::string join_windows(std::string base, std::string_view leaf) {
  while (base.size() > 3 && is_separator(base.back())) base.pop_back();
  if (!is_separator(base.back())) base += '\\';
  base += leaf;
  return base;
}

}  // namespace

std::string windows_system_root(const Env& env) {
  auto root = env.get("SystemRoot");
  if (!root || !is_absolute_windows_path(*root)) return std::string(kDefaultSystemRoot);
  return *root;
}

std::string system32_program(const Env& env, std::string_view file) {
  return join_windows(join_windows(windows_system_root(env), "System32"), file);
}

std::string powershell_program(const Env& env) {
  return system32_program(env, "WindowsPowerShell\\v1.0\\powershell.exe");
}

std::string reg_program(const Env& env) {
  return system32_program(env, "reg.exe");
}

std::string schtasks_program(const Env& env) {
  return system32_program(env, "schtasks.exe");
}

}  // namespace orvex
