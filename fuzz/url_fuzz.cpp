// The URL parser on any text, alone and against a base: no fault, every
// href is printable ASCII (a space may stay in an opaque path such as
// "mailto:a b"), and a parsed URL's href parses again to itself.
#include <string>

#include "core/text/utf8.h"
#include "core/url/url.h"
#include "fuzz/fuzz_input.h"
#include "platform/posix/idn2_idna.h"

namespace {

void check_url(const orvex::Url& url, const orvex::Idna& idna) {
  const std::string href = url.href();
  ORVEX_FUZZ_CHECK(orvex::is_valid_utf8(href));
  for (const char c : href) {
    ORVEX_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
  }
  const auto again = orvex::parse_url(href, nullptr, &idna);
  ORVEX_FUZZ_CHECK(again.has_value());
  ORVEX_FUZZ_CHECK(again->href() == href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvex::posix::Idn2Idna idna;
  const auto parts = orvex::fuzz::split_parts(orvex::fuzz::as_text(data, size), 2);
  const auto alone = orvex::parse_url(parts[0], nullptr, &idna);
  if (alone) check_url(*alone, idna);
  if (alone && !parts[1].empty()) {
    if (const auto relative = orvex::parse_url(parts[1], &*alone, &idna)) check_url(*relative, idna);
  }
  return 0;
}
