// The release manifest on any body: no fault, a manifest or an error (never
// both, never neither), and the download choice for every installer kind.
#include "core/update/release_manifest.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = orvex::update::parse_release_manifest(orvex::fuzz::as_text(data, size));
  ORVEX_FUZZ_CHECK(parsed.manifest.has_value() == parsed.error.empty());
  if (!parsed.manifest) return 0;
  for (const char* bundle : {"nsis", "msi", "unknown"}) {
    const auto choice = orvex::update::choose_download(*parsed.manifest, bundle);
    ORVEX_FUZZ_CHECK(choice.download.has_value() == choice.error.empty());
  }
  return 0;
}
