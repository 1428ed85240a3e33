#include "platform/gtk/development_copy.h"

#include <unistd.h>

#include <cerrno>

namespace orvex::gtk {

std::optional<std::string> development_tree(std::string_view executable,
                                            const std::function<bool(const std::string&)>& exists) {
  std::string folder(executable);
  for (;;) {
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    folder.resize(slash);
    const std::string shown = folder.empty() ? "/" : folder;
    if (exists(folder + "/CMakeCache.txt") || exists(folder + "/CMakeLists.txt")) return shown;
    if (folder.empty()) return std::nullopt;
  }
}

std::optional<std::string> development_tree(std::string_view executable) {
  return development_tree(executable,
                          [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; });
}

long UntouchedSignInEntry::write_command_line(const std::string&) {
  return ENOTSUP;
}

}  // namespace orvex::gtk
