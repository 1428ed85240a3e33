/*
 * Checks the embedded asset lookup and the bounded brotli decoder. The single embedded page must
 * equal the source splash file with its download-page line rewritten to the build setting, lookups
 * match one exact path only, and the decoder refuses garbage, empty, truncated, trailing or
 * over-limit input while decoding a valid stream that fits.
 */
#include "core/assets/embedded_assets.h"

#include <gtest/gtest.h>

#include "orvex/build_settings.h"

#include "tests/support/temp_dir.h"

namespace orvex {
namespace {

TEST(EmbeddedAssets, TheSplashPageDecodesToTheSourceFileWithTheBuildsDownloadPage) {
  const auto asset = embedded_asset("/index.html");
  ASSERT_TRUE(asset.has_value());
  std::string expected = test::read_file(std::string(ORVEX_SOURCE_DIR) + "/splash/index.html");
  const std::string line = "var DOWNLOAD_PAGE = 'https://lanterbrook.com/orvex/download';";
  const auto at = expected.find(line);
  ASSERT_NE(at, std::string::npos);
  // Rewriting only that line lets the test pass for whatever download page a build configures,
  // while every other byte must match the source.
  expected.replace(at, line.size(), std::string("var DOWNLOAD_PAGE = '") + build::kDownloadPage + "';");
  EXPECT_EQ(asset->bytes, expected);
  EXPECT_EQ(asset->mime_type, "text/html; charset=utf-8");
}

TEST(EmbeddedAssets, OnlyTheOnePageExists) {
  EXPECT_FALSE(embedded_asset("/").has_value());
  EXPECT_FALSE(embedded_asset("index.html").has_value());
  EXPECT_FALSE(embedded_asset("/INDEX.HTML").has_value());
  // No case folding, leading-slash fixing or path normalisation happens: only the exact string
  // "/index.html" is found.
  EXPECT_FALSE(embedded_asset("/index.html/../x").has_value());
}

TEST(EmbeddedAssets, MalformedOrOversizedStreamsAreRefused) {
  EXPECT_FALSE(brotli_decode("definitely not brotli", 1024).has_value());
  EXPECT_FALSE(brotli_decode("", 1024).has_value());
  // "hello hello hello hello" as the brotli tool writes it.
  const std::string stream("\x1f\x16\x00\xf8\x8d\x94\x6e\xde\x44\x55\x86\x96\x6c\x20\x6f\x21\x4f\x1c\xe0\x38",
                           20);
  EXPECT_EQ(brotli_decode(stream, 23), "hello hello hello hello");
  // The decoded text is 23 characters, so a limit of 23 fits exactly and a limit of 22 refuses the
  // whole stream.
  EXPECT_FALSE(brotli_decode(stream, 22).has_value());
  EXPECT_FALSE(brotli_decode(stream.substr(0, 12), 1024).has_value());
  EXPECT_FALSE(brotli_decode(stream + "trailing", 1024).has_value());
}

}  // namespace
}  // namespace orvex
