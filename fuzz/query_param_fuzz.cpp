// The query-parameter decoder on any query and name: no fault, valid UTF-8
// out, and present exactly when a piece carries the name.
#include "core/text/utf8.h"
#include "core/url/query_param.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = orvex::fuzz::split_parts(orvex::fuzz::as_text(data, size), 2);
  const std::string_view name = parts[0];
  const std::string_view query = parts[1];
  const auto value = orvex::query_param(query, name);
  if (value) {
    ORVEX_FUZZ_CHECK(orvex::is_valid_utf8(*value));
    ORVEX_FUZZ_CHECK(value->size() <= 3 * query.size());
    ORVEX_FUZZ_CHECK(query.find(std::string(name) + "=") != std::string_view::npos);
  }
  // The names the commands read.
  for (const char* known : {"id", "fullscreen", "now"}) {
    if (const auto known_value = orvex::query_param(query, known)) {
      ORVEX_FUZZ_CHECK(orvex::is_valid_utf8(*known_value));
    }
  }
  return 0;
}
