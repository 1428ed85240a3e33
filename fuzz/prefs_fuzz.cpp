// The display file on any bytes: no fault, and whatever record the bytes give
// is written back to a file that reads as the same record, byte for byte the
// same file the second time round.
#include "core/prefs/display_prefs.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orvex::DisplayPrefs prefs = orvex::parse_display_prefs(orvex::fuzz::as_text(data, size));
  const std::string file = orvex::serialize_display_prefs(prefs);
  const orvex::DisplayPrefs again = orvex::parse_display_prefs(file);
  ORVEX_FUZZ_CHECK(again == prefs);
  ORVEX_FUZZ_CHECK(orvex::serialize_display_prefs(again) == file);
  return 0;
}
