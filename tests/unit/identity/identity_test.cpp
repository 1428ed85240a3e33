#include "core/identity/identity.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/log/crash_log.h"
#include "tests/support/temp_dir.h"

namespace orvex {
namespace {

TEST(Identity, VersionComesFromTheBuildAndIsThreeNumbers) {
  EXPECT_EQ(identity::kVersion, "4.11.13");
  EXPECT_EQ(identity::kProductName, "Orvex");
  EXPECT_EQ(identity::kIdentifier, "com.lanterbrook.orvex");
  // Shortcuts pinned by users carry it: another name would part them from
  // the running shell.
  EXPECT_EQ(identity::kAppUserModelId, "Lanterbrook.Orvex");
  // The log writes it with a leading "v", the page without.
  EXPECT_EQ(format_log_line(kUnixEpochAsFileTime, "t", "m"), "[1970-01-01T00:00:00Z] v4.11.13 t m");
}

std::uint32_t big_endian32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

std::uint32_t little_endian16(const std::string& bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 8);
}

// Width and height of a PNG, read from its IHDR chunk.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  return {big_endian32(bytes, 16), big_endian32(bytes, 20)};
}

TEST(Identity, TheBundleIconsHaveTheirNamedSizes) {
  const std::string icons = std::string(ORVEX_SOURCE_DIR) + "/icons/";
  EXPECT_EQ(png_size(test::read_file(icons + "32x32.png")), std::make_pair(32u, 32u));
  EXPECT_EQ(png_size(test::read_file(icons + "128x128.png")), std::make_pair(128u, 128u));
  EXPECT_EQ(png_size(test::read_file(icons + "128x128@2x.png")), std::make_pair(256u, 256u));
  EXPECT_EQ(test::read_file(icons + "icon.icns").substr(0, 4), "icns");
}

TEST(Identity, TheWindowsIconHoldsSixImages) {
  const std::string ico = test::read_file(std::string(ORVEX_SOURCE_DIR) + "/icons/icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(little_endian16(ico, 0), 0u);  // reserved
  EXPECT_EQ(little_endian16(ico, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(little_endian16(ico, 4), 6u);
  const std::uint32_t expected[] = {16, 24, 32, 48, 64, 256};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t length = little_endian16(ico, entry + 8) | (little_endian16(ico, entry + 10) << 16);
    const std::uint32_t offset = little_endian16(ico, entry + 12) | (little_endian16(ico, entry + 14) << 16);
    ASSERT_LE(std::size_t{offset} + length, ico.size());
    EXPECT_EQ(png_size(ico.substr(offset, length)), std::make_pair(expected[i], expected[i]));
  }
}

}  // namespace
}  // namespace orvex
