#include "tests/support/open_descriptors.h"

#include <sys/stat.h>

#include <filesystem>

namespace orvex::test {

int descriptors_open_on(const std::string& path) {
  struct stat target {};
  if (::lstat(path.c_str(), &target) != 0) return 0;
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    struct stat open {};
    // stat follows the descriptor's magic link to the open file itself.
    if (::stat(entry.path().c_str(), &open) == 0 && open.st_dev == target.st_dev &&
        open.st_ino == target.st_ino) {
      ++count;
    }
  }
  return count;
}

}  // namespace orvex::test
