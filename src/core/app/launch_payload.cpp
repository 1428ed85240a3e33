#include "core/app/launch_payload.h"

#include <cstdint>
#include <vector>

#include "core/text/utf8.h"

namespace orvex {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return value;
}

// Reads the strings of a body, refusing anything out of bounds.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}

  std::optional<std::uint32_t> u32() {
    if (body_.size() - at_ < 4) return std::nullopt;
    const std::uint32_t value = get_u32(body_, at_);
    at_ += 4;
    return value;
  }

  std::optional<std::string> text() {
    const auto length = u32();
    if (!length || *length > body_.size() - at_) return std::nullopt;
    std::string_view bytes = body_.substr(at_, *length);
    at_ += *length;
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }

  bool at_end() const { return at_ == body_.size(); }

 private:
  std::string_view body_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> encode_launch_payload(const LaunchRequest& request) {
  const std::size_t strings = request.arguments.size() + 1;
  if (strings > kLaunchPayloadMaxStrings) return std::nullopt;
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(strings));
  auto add = [&body](std::string_view text) {
    const std::string valid = utf8_replace_invalid(text);
    // Checked before appending, so a huge argument never grows the body
    // past the limit.
    if (valid.size() > kLaunchPayloadMaxBodyBytes - body.size() ||
        kLaunchPayloadMaxBodyBytes - body.size() - valid.size() < 4) {
      return false;
    }
    put_u32(body, static_cast<std::uint32_t>(valid.size()));
    body += valid;
    return true;
  };
  if (!add(request.working_folder)) return std::nullopt;
  for (const auto& argument : request.arguments) {
    if (!add(argument)) return std::nullopt;
  }
  std::string payload(kLaunchPayloadMagic);
  put_u32(payload, static_cast<std::uint32_t>(body.size()));
  payload += body;
  return payload;
}

std::optional<std::size_t> launch_payload_body_size(std::string_view header) {
  if (header.size() < kLaunchPayloadHeaderBytes || header.substr(0, 4) != kLaunchPayloadMagic) {
    return std::nullopt;
  }
  const std::uint32_t size = get_u32(header, 4);
  if (size > kLaunchPayloadMaxBodyBytes) return std::nullopt;
  return std::size_t{size};
}

std::optional<LaunchRequest> decode_launch_payload(std::string_view payload) {
  const auto body_size = launch_payload_body_size(payload);
  if (!body_size || payload.size() - kLaunchPayloadHeaderBytes != *body_size) return std::nullopt;
  BodyReader reader(payload.substr(kLaunchPayloadHeaderBytes));
  const auto count = reader.u32();
  // Each string takes at least its four length bytes.
  if (!count || *count == 0 || *count > kLaunchPayloadMaxStrings || *count > (*body_size - 4) / 4) {
    return std::nullopt;
  }
  LaunchRequest request;
  auto folder = reader.text();
  if (!folder) return std::nullopt;
  request.working_folder = std::move(*folder);
  request.arguments.reserve(*count - 1);
  for (std::uint32_t i = 1; i < *count; ++i) {
    auto argument = reader.text();
    if (!argument) return std::nullopt;
    request.arguments.push_back(std::move(*argument));
  }
  if (!reader.at_end()) return std::nullopt;
  return request;
}

}  // namespace orvex
