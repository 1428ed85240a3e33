#include "core/update/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace orvex::update {
namespace {

constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint32_t kCentralFileHeader = 0x02014b50;
constexpr std::uint32_t kLocalFileHeader = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kFlagEncrypted = 0x0001;

// Little-endian reads with bounds already checked by the caller.
std::uint16_t read16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t read32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(read16(bytes, at)) |
         (static_cast<std::uint32_t>(read16(bytes, at + 2)) << 16);
}

bool fits(std::string_view bytes, std::uint64_t at, std::uint64_t length) {
  return at <= bytes.size() && length <= bytes.size() - at;
}

std::optional<std::size_t> find_end_record(std::string_view archive) {
  if (archive.size() < kEndRecordSize) return std::nullopt;
  // The record sits at the end, followed by a comment of up to 65535 bytes.
  const std::size_t last = archive.size() - kEndRecordSize;
  const std::size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  for (std::size_t at = last + 1; at-- > first;) {
    if (read32(archive, at) == kEndOfCentralDirectory &&
        at + kEndRecordSize + read16(archive, at + 20) == archive.size()) {
      return at;
    }
  }
  return std::nullopt;
}

std::optional<std::string> inflate_raw(std::string_view input, std::uint64_t expected_size) {
  constexpr std::uint64_t kMax = std::numeric_limits<uInt>::max() - 1;
  if (input.size() > kMax || expected_size > kMax) return std::nullopt;
  // One spare byte shows a stream that inflates to more than it declared.
  std::string output(static_cast<std::size_t>(expected_size) + 1, '\0');
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  const int status = inflate(&stream, Z_FINISH);
  const std::size_t produced = output.size() - stream.avail_out;
  inflateEnd(&stream);
  if (status != Z_STREAM_END || produced != expected_size) return std::nullopt;
  output.resize(produced);
  return output;
}

}  // namespace

ZipListing list_zip_entries(std::string_view archive) {
  ZipListing result;
  const auto end_record = find_end_record(archive);
  if (!end_record) {
    result.error = "no end of central directory record";
    return result;
  }
  const std::uint16_t count = read16(archive, *end_record + 10);
  const std::uint32_t directory_size = read32(archive, *end_record + 12);
  const std::uint32_t directory_offset = read32(archive, *end_record + 16);
  if (count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
    result.error = "ZIP64 archives are not supported";
    return result;
  }
  if (!fits(archive, directory_offset, directory_size) ||
      std::uint64_t{directory_offset} + directory_size > *end_record) {
    result.error = "the central directory lies outside the archive";
    return result;
  }
  std::vector<ZipEntry> entries;
  std::size_t at = directory_offset;
  const std::size_t directory_end = directory_offset + directory_size;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + kCentralHeaderSize > directory_end || read32(archive, at) != kCentralFileHeader) {
      result.error = "a central directory entry is damaged";
      return result;
    }
    ZipEntry entry;
    entry.flags = read16(archive, at + 8);
    entry.method = read16(archive, at + 10);
    entry.crc32 = read32(archive, at + 16);
    entry.compressed_size = read32(archive, at + 20);
    entry.uncompressed_size = read32(archive, at + 24);
    const std::size_t name_length = read16(archive, at + 28);
    const std::size_t extra_length = read16(archive, at + 30);
    const std::size_t comment_length = read16(archive, at + 32);
    entry.local_header_offset = read32(archive, at + 42);
    const std::size_t record_size = kCentralHeaderSize + name_length + extra_length + comment_length;
    if (at + record_size > directory_end) {
      result.error = "a central directory entry is damaged";
      return result;
    }
    entry.name = std::string(archive.substr(at + kCentralHeaderSize, name_length));
    entries.push_back(std::move(entry));
    at += record_size;
  }
  result.entries = std::move(entries);
  return result;
}

ZipExtraction extract_zip_entry(std::string_view archive, const ZipEntry& entry, std::uint64_t max_bytes) {
  ZipExtraction result;
  if (entry.flags & kFlagEncrypted) {
    result.error = "the entry `" + entry.name + "` is encrypted";
    return result;
  }
  if (entry.method != kMethodStored && entry.method != kMethodDeflate) {
    result.error = "the entry `" + entry.name + "` uses an unsupported compression method";
    return result;
  }
  if (entry.uncompressed_size > max_bytes) {
    result.error = "the entry `" + entry.name + "` is larger than the size limit";
    return result;
  }
  const std::uint64_t header = entry.local_header_offset;
  if (!fits(archive, header, kLocalHeaderSize) ||
      read32(archive, static_cast<std::size_t>(header)) != kLocalFileHeader) {
    result.error = "the local header of `" + entry.name + "` is damaged";
    return result;
  }
  const std::size_t at = static_cast<std::size_t>(header);
  const std::uint64_t data_start =
      header + kLocalHeaderSize + read16(archive, at + 26) + read16(archive, at + 28);
  if (!fits(archive, data_start, entry.compressed_size)) {
    result.error = "the data of `" + entry.name + "` lies outside the archive";
    return result;
  }
  const std::string_view data =
      archive.substr(static_cast<std::size_t>(data_start), static_cast<std::size_t>(entry.compressed_size));
  std::optional<std::string> bytes;
  if (entry.method == kMethodStored) {
    if (entry.compressed_size != entry.uncompressed_size) {
      result.error = "the stored entry `" + entry.name + "` has two different sizes";
      return result;
    }
    bytes = std::string(data);
  } else {
    bytes = inflate_raw(data, entry.uncompressed_size);
    if (!bytes) {
      result.error = "the entry `" + entry.name + "` does not inflate to its declared size";
      return result;
    }
  }
  // Sizes come from 32-bit fields, so one call covers the whole entry.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes->data()),
                          static_cast<uInt>(bytes->size()));
  if (static_cast<std::uint32_t>(crc) != entry.crc32) {
    result.error = "the entry `" + entry.name + "` fails its CRC-32 check";
    return result;
  }
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace orvex::update
