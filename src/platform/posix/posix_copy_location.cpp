#include "platform/posix/posix_copy_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace orvex::posix {

PosixCopyLocation::PosixCopyLocation() : user_(::geteuid()) {}

std::optional<CopyFacts> PosixCopyLocation::facts_of(const std::string& executable) {
  if (executable.empty() || executable.front() != '/') return std::nullopt;
  std::vector<std::string> paths{"/"};
  for (auto slash = executable.find('/', 1); slash != std::string::npos;
       slash = executable.find('/', slash + 1))
    paths.push_back(executable.substr(0, slash));
  if (executable != "/") paths.push_back(executable);
  CopyFacts facts;
  for (const std::string& path : paths) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    PathFacts step;
    step.path = path;
    step.owner_trusted = info.st_uid == 0 || info.st_uid == user_;
    // A link's own mode bits mean nothing; its owner and its folder decide.
    step.others_may_write = !S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    facts.chain.push_back(std::move(step));
  }
  return facts;
}

}  // namespace orvex::posix
