#include "platform/gtk/xdg_opener.h"

#include <unistd.h>
#include <cstdlib>
#include <string>

namespace orvex::gtk {

namespace {

// xdg-open from the PATH, as the desktop installs it.
std::optional<std::string> find_xdg_open() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const auto end = folders.find(':', start);
    const std::string folder =
        folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/xdg-open";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

bool XdgOpener::open(const std::string& target) {
  const auto program = find_xdg_open();
  if (!program) return false;
  // "--" would be taken as the target by xdg-open; a target that starts
  // with "-" is made a path instead.
  const std::string safe = !target.empty() && target.front() == '-' ? "./" + target : target;
  return processes_.start(ProcessSpec{*program, {safe}, ConsoleMode::kNoWindow, false}) != nullptr;
}

bool XdgOpener::reveal(const std::string& file) {
  const auto slash = file.find_last_of('/');
  return open(slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash));
}

bool XdgOpener::launch(const std::string& program, const std::vector<std::string>& arguments) {
  return processes_.start(ProcessSpec{program, arguments, ConsoleMode::kNoWindow, false}) != nullptr;
}

}  // namespace orvex::gtk
