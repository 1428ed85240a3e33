// minisign key and signature texts on any input (key, signature and data cut
// at NUL bytes): no fault, a value or an error from each decoder, and a
// verification that never passes with a text that does not decode.
#include "core/update/minisign.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvex::update;
  const auto parts = orvex::fuzz::split_parts(orvex::fuzz::as_text(data, size), 3);
  const auto key = decode_minisign_public_key(parts[0]);
  ORVEX_FUZZ_CHECK(key.value.has_value() == key.error.empty());
  const auto signature = decode_minisign_signature(parts[1]);
  ORVEX_FUZZ_CHECK(signature.value.has_value() == signature.error.empty());
  const auto failure = minisign_verify(parts[2], parts[0], parts[1]);
  if (!failure) {
    ORVEX_FUZZ_CHECK(key.value && signature.value);
    ORVEX_FUZZ_CHECK(key.value->key_id == signature.value->key_id);
  }
  return 0;
}
