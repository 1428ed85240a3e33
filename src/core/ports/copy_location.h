// What the system says about the place the running copy lies in, for the
// decision whether that copy may be started at every sign-in: a copy that
// someone else can replace must not be.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvex {

// One folder on the way to the executable, or the executable itself.
struct PathFacts {
  std::string path;
  // Owned by the user, the system or the administrators (Linux: the user
  // or root; Windows: the user, SYSTEM, Administrators or TrustedInstaller).
  bool owner_trusted = false;
  // Anyone else may write it: add, remove or rename entries of a folder,
  // change a file, or change who may (Linux: group or world write bits;
  // Windows: an allowing access entry for any other account).
  bool others_may_write = false;
};

struct CopyFacts {
  // The folders that decide who can replace the executable, outermost
  // first, then the executable (Linux: every folder from the root;
  // Windows: the executable's folder).
  std::vector<PathFacts> chain;
  // On a fixed local drive (Windows: GetDriveType says fixed). A removable,
  // network or memory drive can be taken away and brought back with other
  // content.
  bool fixed_volume = true;
};

class CopyLocation {
 public:
  virtual ~CopyLocation() = default;
  // The facts about the executable's place; nothing when the system would
  // not answer (a folder that cannot be examined, a path that is not
  // absolute).
  virtual std::optional<CopyFacts> facts_of(const std::string& executable) = 0;
};

}  // namespace orvex
