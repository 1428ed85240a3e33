// Pages compiled into the program. The splash page is stored Brotli-compressed
// and decoded on request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

struct EmbeddedAsset {
  std::string bytes;
  std::string mime_type;
};

// The asset at the path ("/index.html"); nothing for an unknown path or a
// payload that does not decode.
std::optional<EmbeddedAsset> embedded_asset(std::string_view path);

// Decodes a Brotli stream of at most max_output bytes; nothing when it is
// malformed or larger.
std::optional<std::string> brotli_decode(std::string_view compressed, std::size_t max_output);

}  // namespace orvex
