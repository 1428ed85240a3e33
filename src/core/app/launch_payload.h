// The bytes a later launch sends to the running instance (over a local
// socket on Linux, WM_COPYDATA on Windows): its working folder, then its
// arguments, each a length-prefixed UTF-8 string.
//
//   "ORVX"  u32 body length  |  u32 string count  (u32 length, bytes)...
//
// Every number is little-endian. The running instance reads the eight header
// bytes first, so a stream reader knows how much follows before reading it.
// The sender is another process of the same user, but anything may connect
// to a socket: decoding refuses whatever this encoder would not write.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/ports/single_instance.h"

namespace orvex {

inline constexpr std::string_view kLaunchPayloadMagic = "ORVX";
inline constexpr std::size_t kLaunchPayloadHeaderBytes = 8;
// A Windows command line holds at most 32767 UTF-16 units (at most three
// UTF-8 bytes each, and every argument costs at least one unit), so no real
// launch comes near either limit.
inline constexpr std::size_t kLaunchPayloadMaxBodyBytes = 256 * 1024;
inline constexpr std::size_t kLaunchPayloadMaxStrings = 32768;

// The payload for a launch; nothing when it would exceed the limits above.
// Text that is not valid UTF-8 (a Linux argument may be any bytes) is sent
// with U+FFFD for each invalid sequence.
std::optional<std::string> encode_launch_payload(const LaunchRequest& request);

// The body length a header announces; nothing when the header is not ours
// or announces more than kLaunchPayloadMaxBodyBytes. Needs the eight bytes.
std::optional<std::size_t> launch_payload_body_size(std::string_view header);

// The launch in a whole payload (header and body); nothing when it is
// truncated, longer than its header says, oversized, has no working folder,
// or holds text that is not valid UTF-8.
std::optional<LaunchRequest> decode_launch_payload(std::string_view payload);

}  // namespace orvex
