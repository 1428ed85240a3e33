#include "platform/posix/idn2_idna.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace orvex::posix {

std::optional<std::string> Idn2Idna::to_ascii(std::string_view utf8_domain) const {
  // libidn2 reads a NUL-terminated string: a NUL inside would cut the domain
  // short and convert something else than was asked.
  if (utf8_domain.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string input(utf8_domain);
  char* output = nullptr;
  const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, decltype(&std::free)> owned(output, &std::free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output);
}

}  // namespace orvex::posix
