// The running copy's place on Windows: the kind of drive it lies on and who
// may write the executable's folder and the executable (their access lists).
#pragma once

#include "core/ports/copy_location.h"

namespace orvex::win32 {

class Win32CopyLocation final : public CopyLocation {
 public:
  // Nothing when the path is not absolute or an access list cannot be read.
  std::optional<CopyFacts> facts_of(const std::string& executable) override;
};

}  // namespace orvex::win32
