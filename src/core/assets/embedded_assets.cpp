/*
 * Decodes the Brotli-compressed splash page compiled into the program into an HTML asset, again on
 * each request. embedded_asset accepts the one known path and passes the raw bytes to
 * brotli_decode. brotli_decode streams them through a 64 KiB buffer and gives up once the output
 * passes a size cap.
 */
#include "core/assets/embedded_assets.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvex::assets_data {
extern const std::uint8_t kEmbeddedSplashBrotli[];
extern const std::size_t kEmbeddedSplashBrotliSize;
}  // namespace orvex::assets_data

namespace orvex {

std::optional<std::string> brotli_decode(std::string_view compressed, std::size_t max_output) {
  // The unique_ptr destroys the decoder on every return path, the early failures below included.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string output;
  std::vector<std::uint8_t> buffer(64 * 1024);
  auto available_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Only the bytes written in this round are appended. The cap is checked after each round, so a
    // stream that expands hugely stops within one buffer of max_output.
    output.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (output.size() > max_output) return std::nullopt;
    // Success with input still left means bytes trail the stream, and those are refused rather
    // than ignored.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(output) : std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Needing more input counts as failure here, since the whole input was given in one call.
    return std::nullopt;  // error, or the input ended early
  }
}

std::optional<EmbeddedAsset> embedded_asset(std::string_view path) {
  if (path != "/index.html") return std::nullopt;
  constexpr std::size_t kMaxPage = 4 * 1024 * 1024;
  auto html = brotli_decode(
      std::string_view(reinterpret_cast<const char*>(assets_data::kEmbeddedSplashBrotli),
                       assets_data::kEmbeddedSplashBrotliSize),
      kMaxPage);
  if (!html) return std::nullopt;
  return EmbeddedAsset{std::move(*html), "text/html; charset=utf-8"};
}

}  // namespace orvex
