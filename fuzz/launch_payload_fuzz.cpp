// The second-instance payload on any bytes: no fault, and whatever decodes is
// exactly what the encoder writes for that launch.
#include "core/app/launch_payload.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = orvex::fuzz::as_text(data, size);
  const auto body = orvex::launch_payload_body_size(bytes);
  const auto request = orvex::decode_launch_payload(bytes);
  if (!request) return 0;
  ORVEX_FUZZ_CHECK(body && *body + orvex::kLaunchPayloadHeaderBytes == size);
  const auto encoded = orvex::encode_launch_payload(*request);
  ORVEX_FUZZ_CHECK(encoded.has_value());
  ORVEX_FUZZ_CHECK(*encoded == bytes);
  return 0;
}
