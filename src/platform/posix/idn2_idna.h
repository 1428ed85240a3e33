// IDNA conversion with libidn2: IDNA2008 with the UTS 46 mapping
// (non-transitional), input normalised to NFC.
#pragma once

#include "core/ports/idna.h"

namespace orvex::posix {

class Idn2Idna final : public Idna {
 public:
  std::optional<std::string> to_ascii(std::string_view utf8_domain) const override;
};

}  // namespace orvex::posix
