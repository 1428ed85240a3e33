// Reading ZIP archives held in memory: the central directory and entries
// stored or compressed with deflate. Nothing is written anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::update {

struct ZipEntry {
  std::string name;  // as stored in the archive, untrusted
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
};

struct ZipListing {
  std::optional<std::vector<ZipEntry>> entries;
  std::string error;
};

struct ZipExtraction {
  std::optional<std::string> bytes;
  std::string error;
};

// The entries of the central directory, in archive order.
ZipListing list_zip_entries(std::string_view archive);

// The entry's bytes, checked against its size and CRC-32; larger than
// max_bytes is an error.
ZipExtraction extract_zip_entry(std::string_view archive, const ZipEntry& entry, std::uint64_t max_bytes);

}  // namespace orvex::update
