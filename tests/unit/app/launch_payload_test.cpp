// The later launch's message to the running instance: what goes in comes out
// whole, and nothing else that arrives on the socket is taken for a launch.
#include "core/app/launch_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

std::string u32(std::uint32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFFu));
  return out;
}

// A payload built by hand from a string count and the strings.
std::string hand_made(std::uint32_t count, const std::vector<std::string>& strings) {
  std::string body = u32(count);
  for (const auto& text : strings) body += u32(static_cast<std::uint32_t>(text.size())) + text;
  return "ORVX" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(LaunchPayload, CarriesTheFolderAndEveryArgumentWhole) {
  const std::vector<LaunchRequest> requests = {
      {{}, ""},
      {{}, "C:\\Users\\Åsa\\Desktop"},
      {{"--autostart"}, "/home/user"},
      {{"", "two words", "ünïcode ✓ 𝄞", std::string("nul\0inside", 10)}, "C:\\"},
  };
  for (const auto& request : requests) {
    const auto payload = encode_launch_payload(request);
    ASSERT_TRUE(payload.has_value()) << request.working_folder;
    const auto decoded = decode_launch_payload(*payload);
    ASSERT_TRUE(decoded.has_value()) << request.working_folder;
    EXPECT_EQ(decoded->working_folder, request.working_folder);
    EXPECT_EQ(decoded->arguments, request.arguments);
  }
}

TEST(LaunchPayload, HasTheLayoutTheAdaptersRead) {
  const auto payload = encode_launch_payload({{"-x"}, "/w"});
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(*payload, hand_made(2, {"/w", "-x"}));
  EXPECT_EQ(launch_payload_body_size(*payload), payload->size() - kLaunchPayloadHeaderBytes);
}

TEST(LaunchPayload, SendsInvalidUtf8AsReplacementCharacters) {
  const auto payload = encode_launch_payload({{"a\xFF"
                                               "b",
                                               "\xC3"},
                                              "/\x80"});
  ASSERT_TRUE(payload.has_value());
  const auto decoded = decode_launch_payload(*payload);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->working_folder, "/\xEF\xBF\xBD");
  EXPECT_EQ(decoded->arguments, (std::vector<std::string>{"a\xEF\xBF\xBD"
                                                          "b",
                                                          "\xEF\xBF\xBD"}));
}

TEST(LaunchPayload, RefusesEveryTruncationAndAnyTrailingByte) {
  const auto payload = encode_launch_payload({{"--autostart", "x"}, "/home/user"});
  ASSERT_TRUE(payload.has_value());
  for (std::size_t size = 0; size < payload->size(); ++size) {
    EXPECT_FALSE(decode_launch_payload(payload->substr(0, size)).has_value()) << size;
  }
  EXPECT_FALSE(decode_launch_payload(*payload + "!").has_value());
}

TEST(LaunchPayload, RefusesWhatThisEncoderWouldNotWrite) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::string wrong_magic = hand_made(1, {"/"});
  wrong_magic[0] = 'X';
  std::string short_body = hand_made(2, {"/", "a"});
  short_body[4] = static_cast<char>(short_body[4] - 1);  // header says one byte less
  const std::vector<Case> cases = {
      {"empty", ""},
      {"wrong magic", wrong_magic},
      {"no strings", hand_made(0, {})},
      {"fewer strings than counted", hand_made(3, {"/", "a"})},
      {"more strings than counted", hand_made(1, {"/", "a"})},
      {"header length disagrees", short_body},
      {"string length past the end", "ORVX" + u32(8) + u32(1) + u32(5)},
      {"string length near 2^32", "ORVX" + u32(9) + u32(1) + u32(0xFFFFFFFFu) + "a"},
      {"count larger than the body could hold", "ORVX" + u32(8) + u32(0x7FFFFFFFu) + u32(0)},
      {"invalid UTF-8 argument", hand_made(2, {"/", "\xC0\xAF"})},
      {"surrogate in folder", hand_made(1, {"\xED\xA0\x80"})},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decode_launch_payload(c.bytes).has_value()) << c.name;
  }
}

TEST(LaunchPayload, RefusesOversizedHeadersBeforeReadingTheBody) {
  EXPECT_FALSE(launch_payload_body_size("ORVX").has_value());
  EXPECT_FALSE(launch_payload_body_size("ORVX" + u32(kLaunchPayloadMaxBodyBytes + 1)).has_value());
  EXPECT_FALSE(launch_payload_body_size("ORVX" + u32(0xFFFFFFFFu)).has_value());
  EXPECT_EQ(launch_payload_body_size("ORVX" + u32(kLaunchPayloadMaxBodyBytes)), kLaunchPayloadMaxBodyBytes);
}

TEST(LaunchPayload, EncoderRefusesLaunchesBeyondTheLimits) {
  LaunchRequest huge_argument{{std::string(kLaunchPayloadMaxBodyBytes, 'a')}, "/"};
  EXPECT_FALSE(encode_launch_payload(huge_argument).has_value());
  LaunchRequest too_many{std::vector<std::string>(kLaunchPayloadMaxStrings, ""), "/"};
  EXPECT_FALSE(encode_launch_payload(too_many).has_value());
  // Right at the limits it still goes through, and decodes.
  LaunchRequest most{std::vector<std::string>(kLaunchPayloadMaxStrings - 1, ""), "/"};
  const auto payload = encode_launch_payload(most);
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(decode_launch_payload(*payload)->arguments.size(), kLaunchPayloadMaxStrings - 1);
  const std::size_t fill = kLaunchPayloadMaxBodyBytes - 4 - 4 - 1 - 4;  // count, "/", one argument
  LaunchRequest fullest{{std::string(fill, 'b')}, "/"};
  const auto full = encode_launch_payload(fullest);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->size(), kLaunchPayloadHeaderBytes + kLaunchPayloadMaxBodyBytes);
  EXPECT_TRUE(decode_launch_payload(*full).has_value());
  fullest.arguments[0].push_back('c');
  EXPECT_FALSE(encode_launch_payload(fullest).has_value());
}

}  // namespace
}  // namespace orvex
