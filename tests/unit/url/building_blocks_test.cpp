// The pieces under the parser: escape sets, UTF-8 repair, address forms and
// Punycode labels, each against lists written out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/text/utf8.h"
#include "core/url/host.h"
#include "core/url/percent_encoding.h"
#include "core/url/punycode.h"
#include "core/url/url.h"

namespace orvex {
namespace {

struct SetCase {
  PercentEncodeSet set;
  const char* name;
  std::string_view escaped_printables;  // which of 0x20..0x7E the set escapes
};

TEST(PercentEncodeSets, EscapeExactlyTheirPrintablesAndEverythingOutside) {
  const SetCase cases[] = {
      {PercentEncodeSet::kC0Control, "C0 control", ""},
      {PercentEncodeSet::kFragment, "fragment", " \"<>`"},
      {PercentEncodeSet::kQuery, "query", " \"#<>"},
      {PercentEncodeSet::kSpecialQuery, "special query", " \"#'<>"},
      {PercentEncodeSet::kPath, "path", " \"#<>?`{}"},
      {PercentEncodeSet::kUserinfo, "userinfo", " \"#/:;<=>?@[\\]^`{|}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned byte = 0; byte < 256; ++byte) {
      const bool printable = byte >= 0x20 && byte <= 0x7E;
      const bool expected =
          !printable || c.escaped_printables.find(static_cast<char>(byte)) != std::string_view::npos;
      EXPECT_EQ(in_percent_encode_set(static_cast<unsigned char>(byte), c.set), expected) << "byte " << byte;
    }
  }
  std::string out;
  append_percent_encoded(out, "a b\xC3\xA9\x7F%", PercentEncodeSet::kPath);
  EXPECT_EQ(out, "a%20b%C3%A9%7F%");
}

// What a URL may carry onto another program's command line: the URL code
// points and the escapes, fragment and IPv6 brackets of a serialised URL.
TEST(HandOffEscaping, OnlyUrlCodePointsSurvive) {
  const std::string_view kept =
      "!#$%&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz~";
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const bool expected_kept = kept.find(static_cast<char>(byte)) != std::string_view::npos;
    const std::string escaped = escape_outside_url_code_points(one);
    if (expected_kept) {
      EXPECT_EQ(escaped, one) << "byte " << byte;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const std::string expected{'%', kHex[byte >> 4], kHex[byte & 0xF]};
      EXPECT_EQ(escaped, expected) << "byte " << byte;
    }
  }
  const std::pair<std::string, std::string> cases[] = {
      {"mailto:a@b.c\" /x C:\\evil", "mailto:a@b.c%22%20/x%20C:%5Cevil"},
      {"tel:1\" --inject", "tel:1%22%20--inject"},
      {"https://x/<b>{`^|}", "https://x/%3Cb%3E%7B%60%5E%7C%7D"},
      {"https://[::1]/a%20b?q=1&r=2#top", "https://[::1]/a%20b?q=1&r=2#top"},
      {"mailto:caf\xC3\xA9\t\n", "mailto:caf%C3%A9%09%0A"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(escape_outside_url_code_points(input), expected) << input;
}

TEST(PercentDecode, OnlyCompleteEscapesAreDecoded) {
  const std::pair<std::string, std::string> cases[] = {
      {"%41%4a%4A", "AJJ"}, {"%", "%"},   {"%4", "%4"},   {"%4g", "%4g"},
      {"%%41", "%A"},       {"a%", "a%"}, {"+%2B", "++"}, {"%00", std::string(1, '\0')},
      {"%ZZ%41", "%ZZA"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percent_decode(input), expected) << input;
}

TEST(Utf8, InvalidBytesInTheInputReadAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xEF\xBF\xBD", fffd},
      {"\xFF", fffd},
      {"a\xC3", "a" + fffd},
      {"\xE2\x82", fffd},
      {"\xE2\x82z", fffd + "z"},
      {"\xC0\x80", fffd + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"\xF0\x9F\x98", fffd},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"\xC3\xC3\xA9", fffd + "\xC3\xA9"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(utf8_replace_invalid(input), expected);

  // The parser sees those replacements and escapes them like any character.
  const auto url = parse_url("http://a/\xC3(?\xE2\x82#\xFF");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "http://a/%EF%BF%BD(?%EF%BF%BD#%EF%BF%BD");
  EXPECT_FALSE(parse_url("\xFFhttp://a/").has_value());
  const auto opaque = parse_url("orvex-home:\xC3");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_EQ(opaque->pathname(), "%EF%BF%BD");
}

TEST(Ipv4, EveryNumberFormAndItsLimits) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"127.0.0.1", 0x7F000001u},
      {"0x7f.1", 0x7F000001u},
      {"0X7F.0.0.1", 0x7F000001u},
      {"2130706433", 0x7F000001u},
      {"017700000001", 0x7F000001u},
      {"0177.0.0.1", 0x7F000001u},
      {"127.1", 0x7F000001u},
      {"127.0.1", 0x7F000001u},
      {"127.0.0.1.", 0x7F000001u},
      {"0x", 0u},
      {"0", 0u},
      {"4294967295", 0xFFFFFFFFu},
      {"4294967296", std::nullopt},
      {"1.16777215", 0x01FFFFFFu},
      {"1.16777216", std::nullopt},
      {"1.2.65535", 0x0102FFFFu},
      {"1.2.65536", std::nullopt},
      {"256.1", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"08", std::nullopt},
      {"0x1g", std::nullopt},
      {"1..2", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"99999999999999999999999999", std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(parse_ipv4(input), expected) << input;
  EXPECT_EQ(serialize_ipv4(0x7F000001u), "127.0.0.1");
  EXPECT_EQ(serialize_ipv4(0u), "0.0.0.0");
}

using Pieces = std::array<std::uint16_t, 8>;

TEST(Ipv6, ParsesAndSerialisesTheShortestForm) {
  struct Case {
    const char* input;
    std::optional<Pieces> pieces;
    const char* serialised;
  };
  const Case cases[] = {
      {"::1", Pieces{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {"0:0:0:0:0:0:0:1", Pieces{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {"::", Pieces{}, "::"},
      {"1::", Pieces{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {"1:0:0:2:0:0:0:3", Pieces{1, 0, 0, 2, 0, 0, 0, 3}, "1:0:0:2::3"},
      {"1:0:0:2:0:0:3:4", Pieces{1, 0, 0, 2, 0, 0, 3, 4}, "1::2:0:0:3:4"},
      {"1:0:2:0:3:0:4:0", Pieces{1, 0, 2, 0, 3, 0, 4, 0}, "1:0:2:0:3:0:4:0"},
      {"::ffff:127.0.0.1", Pieces{0, 0, 0, 0, 0, 0xFFFF, 0x7F00, 1}, "::ffff:7f00:1"},
      {"ABCD:EF01::", Pieces{0xABCD, 0xEF01, 0, 0, 0, 0, 0, 0}, "abcd:ef01::"},
      {"1:2:3:4:5:6:7:8", Pieces{1, 2, 3, 4, 5, 6, 7, 8}, "1:2:3:4:5:6:7:8"},
      {"1:2:3:4:5:6:7:8:9", std::nullopt, ""},
      {"1::2::3", std::nullopt, ""},
      {":1", std::nullopt, ""},
      {"1:", std::nullopt, ""},
      {"12345::", std::nullopt, ""},
      {"::1.2.3", std::nullopt, ""},
      {"::01.2.3.4", std::nullopt, ""},
      {"::1.2.3.256", std::nullopt, ""},
      {"1:2:3:4:5:6:7:1.2.3.4", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto pieces = parse_ipv6(c.input);
    ASSERT_EQ(pieces, c.pieces);
    if (pieces) {
      EXPECT_EQ(serialize_ipv6(*pieces), c.serialised);
    }
  }
}

TEST(Host, KindsAndTexts) {
  struct Case {
    const char* input;
    bool opaque;
    std::optional<HostKind> kind;
    const char* text;
  };
  const Case cases[] = {
      {"ExAmple.COM", false, HostKind::kDomain, "example.com"},
      {"0x7f.1", false, HostKind::kIpv4, "127.0.0.1"},
      {"[::1]", false, HostKind::kIpv6, "[::1]"},
      {"[::1]", true, HostKind::kIpv6, "[::1]"},
      {"ExAmple", true, HostKind::kOpaque, "ExAmple"},
      {"", true, HostKind::kEmpty, ""},
      {"a%2eb", false, HostKind::kDomain, "a.b"},
      {"a b", false, std::nullopt, ""},
      {"a b", true, std::nullopt, ""},
      {"a%b", false, std::nullopt, ""},
      {"[::1", false, std::nullopt, ""},
      {"[", false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto host = parse_host(c.input, c.opaque, nullptr);
    ASSERT_EQ(host.has_value(), c.kind.has_value());
    if (host) {
      EXPECT_EQ(host->kind, *c.kind);
      EXPECT_EQ(host->text, c.text);
    }
  }
  const auto loopback = parse_url("http://[0:0:0:0:0:0:0:1]:9/");
  ASSERT_TRUE(loopback && loopback->parsed_host());
  EXPECT_EQ(loopback->parsed_host()->kind, HostKind::kIpv6);
  EXPECT_EQ(loopback->parsed_host()->ipv6, (Pieces{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(loopback->port_number(), 9);
}

TEST(Punycode, LabelsThatDecodeAndLabelsThatDoNot) {
  const std::pair<const char*, bool> cases[] = {
      {"tda", true},           // ü
      {"mnchen-3ya", true},    // münchen
      {"nxasmq6b", true},      // βόλος
      {"abc-", true},          // only basic code points
      {"", false},             // nothing at all
      {"-", false},            // a delimiter alone is read as a digit
      {"a", false},            // decodes to U+0080, a C1 control
      {"5a", false},           // U+009F, the last C1 control
      {"6a", true},            // U+00A0, the first character after them
      {"99999999999", false},  // overflows
      {"zca!", false},         // not a digit
      {"-tda", false},         // a leading delimiter is no delimiter
  };
  for (const auto& [label, valid] : cases) EXPECT_EQ(is_valid_punycode_label(label), valid) << label;
}

TEST(Punycode, ValidLabelsDecodeToTheirText) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"tda", "\xC3\xBC"},
      {"mnchen-3ya", "m\xC3\xBCnchen"},
      {"nxasmq6b", "\xCE\xB2\xCF\x8C\xCE\xBB\xCE\xBF\xCF\x83"},
      {"abc-", "abc"},
      {"5a", std::nullopt},
      {"zca!", std::nullopt},
  };
  for (const auto& [label, text] : cases) EXPECT_EQ(punycode_label_to_utf8(label), text) << label;
  // The cap is the longest label built; one more and it is too long to build
  // (the insertions are quadratic), though valid.
  const std::string at_cap = std::string(kMaxDecodedPunycodeLabel - 1, 'a') + "-";
  EXPECT_EQ(punycode_label_to_utf8(at_cap), std::string(kMaxDecodedPunycodeLabel - 1, 'a'));
  const std::string long_label = std::string(kMaxDecodedPunycodeLabel, 'a') + "-";
  EXPECT_TRUE(is_valid_punycode_label(long_label));
  EXPECT_EQ(punycode_label_to_utf8(long_label), std::nullopt);
}

TEST(Punycode, AnALabelDecodingToAControlCharacterIsNoHost) {
  for (const char* input : {"http://xn--5a/", "http://a.xn--a-2ba.com/", "http://xn--a/"}) {
    EXPECT_FALSE(parse_url(input).has_value()) << input;
  }
  EXPECT_TRUE(parse_url("http://xn--6a/").has_value());
}

}  // namespace
}  // namespace orvex
