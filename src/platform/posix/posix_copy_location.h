// The running copy's place on a POSIX system: the owner and the write bits
// of every folder from the root down to the executable, and the executable.
#pragma once

#include <sys/types.h>

#include "core/ports/copy_location.h"

namespace orvex::posix {

class PosixCopyLocation final : public CopyLocation {
 public:
  PosixCopyLocation();
  // Compares owners with another user than the one this process runs as
  // (tests).
  explicit PosixCopyLocation(uid_t user) : user_(user) {}

  // Follows no link: a path with a symbolic link on the way is examined as
  // the link, whose target someone could change only if they own the link
  // or may write its folder. Nothing for a relative path or a part that
  // cannot be examined.
  std::optional<CopyFacts> facts_of(const std::string& executable) override;

 private:
  uid_t user_;
};

}  // namespace orvex::posix
