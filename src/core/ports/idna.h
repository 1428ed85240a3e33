// Conversion of internationalised domain names to their ASCII form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class Idna {
 public:
  virtual ~Idna() = default;
  // The ASCII form ("xn--" labels) of a domain given as UTF-8 text, labels
  // separated by "." (the conversion maps the other full stops to "."). Empty
  // labels are kept. Nothing when the platform's rules refuse the domain.
  virtual std::optional<std::string> to_ascii(std::string_view utf8_domain) const = 0;
};

}  // namespace orvex
