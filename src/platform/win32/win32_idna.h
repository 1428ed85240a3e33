// The Idna port over the system's IdnToAscii (normaliz), a label at a time
// so that empty labels are kept as they are.
#pragma once

#include "core/ports/idna.h"

namespace orvex::win32 {

class Win32Idna final : public Idna {
 public:
  std::optional<std::string> to_ascii(std::string_view utf8_domain) const override;
};

}  // namespace orvex::win32
