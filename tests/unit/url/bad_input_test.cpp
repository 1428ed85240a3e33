// Every URL a page can produce is outside input: long and malformed ones
// parse to a definite result without deep recursion or quadratic work. The
// cases are sized so that a quadratic step would make this test crawl.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/url/query_param.h"
#include "core/url/url.h"

namespace orvex {
namespace {

constexpr std::size_t kN = 100'000;
constexpr std::size_t kMegabyte = 1 << 20;

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct BigCase {
  const char* what;
  std::string input;
  std::optional<std::string> base;
  std::optional<std::string> href;  // nothing: the parse fails
};

TEST(BadInput, LongAndMalformedInputsGiveDefiniteResults) {
  const BigCase cases[] = {
      {"a megabyte of letters, no base", std::string(kMegabyte, 'a'), std::nullopt, std::nullopt},
      {"letters against a base", std::string(kN, 'a'), "http://h/x", "http://h/" + std::string(kN, 'a')},
      {"a megabyte long path", "http://a/" + std::string(kMegabyte, 'a'), std::nullopt,
       "http://a/" + std::string(kMegabyte, 'a')},
      {"a long host", "http://" + std::string(kN, 'a') + "/", std::nullopt,
       "http://" + std::string(kN, 'a') + "/"},
      {"a long scheme", std::string(kN, 'a') + ":x", std::nullopt, std::string(kN, 'a') + ":x"},
      {"percent signs in a path", "http://a/" + std::string(kN, '%'), std::nullopt,
       "http://a/" + std::string(kN, '%')},
      {"percent signs as a host", "http://" + std::string(kN, '%'), std::nullopt, std::nullopt},
      {"climbing above the root", "http://a" + repeat("/..", kN), std::nullopt, "http://a/"},
      {"deep dot segments", "http://a/" + repeat("b/", kN / 2) + repeat("../", kN / 2) + "c", std::nullopt,
       "http://a/c"},
      {"deep escaped dot segments", "http://a/" + repeat("b/", kN / 2) + repeat("%2e%2E/", kN / 2) + "c",
       std::nullopt, "http://a/c"},
      {"mixed dot segments", "http://a/" + repeat("%2e./", kN), std::nullopt, "http://a/"},
      {"dot segments against a base", repeat("../", kN), "http://a/b/c", "http://a/"},
      {"dot segments in a non-special path", "sc://a/" + repeat("../", kN), std::nullopt, "sc://a/"},
      {"single dots in a path-only URL", "sc:" + repeat("/.", kN), std::nullopt, "sc:/"},
      {"dot segments after a drive letter", "file:///C:/" + repeat("../", kN), std::nullopt, "file:///C:/"},
      {"opening brackets as a host", "http://" + std::string(kN, '['), std::nullopt, std::nullopt},
      {"opening brackets as an opaque host", "sc://" + std::string(kN, '['), std::nullopt, std::nullopt},
      {"an IPv6 address that never ends", "http://[" + repeat("1:", kN) + "]/", std::nullopt, std::nullopt},
      {"colons in brackets", "http://[::" + std::string(kN, ':') + "]", std::nullopt, std::nullopt},
      {"zeros in an IPv6 piece", "http://[" + std::string(kN, '0') + "::1]/", std::nullopt, std::nullopt},
      {"at signs before the host", "http://" + std::string(kN, '@') + "a/", std::nullopt,
       "http://" + repeat("%40", kN - 1) + "@a/"},
      {"a huge decimal host", "http://" + std::string(kN, '1') + "/", std::nullopt, std::nullopt},
      {"leading zeros in a hex host part", "http://0x" + std::string(kN, '0') + "7f.1/", std::nullopt,
       "http://127.0.0.1/"},
      {"many IPv4 parts", "http://" + repeat("1.", kN), std::nullopt, std::nullopt},
      {"many labels", "http://" + repeat("a.", kN) + "com/", std::nullopt,
       "http://" + repeat("a.", kN) + "com/"},
      {"a long Punycode label", "http://xn--" + std::string(kN, '9') + "/", std::nullopt, std::nullopt},
      {"leading zeros in a port", "http://a:" + std::string(kN, '0') + "80/", std::nullopt, "http://a/"},
      {"a huge port", "http://a:" + std::string(kN, '9') + "/", std::nullopt, std::nullopt},
      {"tabs inside", "http://a/" + std::string(kN, '\t') + "b", std::nullopt, "http://a/b"},
      {"spaces and line breaks around", std::string(kN, ' ') + "http://a/" + std::string(kN, '\n'),
       std::nullopt, "http://a/"},
      {"backslashes as slashes", "http:" + std::string(kN, '\\') + "a", std::nullopt, "http://a/"},
      {"slashes in a file URL", "file:" + std::string(kN, '/') + "x", std::nullopt,
       "file://" + std::string(kN - 2, '/') + "x"},
      {"hashes in a fragment", "http://a/" + std::string(kN, '#'), std::nullopt,
       "http://a/" + std::string(kN, '#')},
      {"invalid UTF-8 in a path", "http://a/" + std::string(kN, '\xFF'), std::nullopt,
       "http://a/" + repeat("%EF%BF%BD", kN)},
      {"control characters in a query", "http://a/?" + std::string(kN, '\x01') + "x", std::nullopt,
       "http://a/?" + repeat("%01", kN) + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Url> base;
    if (c.base) {
      base = parse_url(*c.base);
      ASSERT_TRUE(base.has_value());
    }
    const auto url = parse_url(c.input, base ? &*base : nullptr);
    ASSERT_EQ(url.has_value(), c.href.has_value());
    if (url) {
      EXPECT_TRUE(url->href() == *c.href)
          << "href of " << url->href().size() << " bytes, expected " << c.href->size();
    }
  }
}

TEST(BadInput, QueriesWithManyPiecesAreReadOnce) {
  const auto url = parse_url("orvex-display:screen?" + repeat("id=1&", kN) + "fullscreen=0");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(query_param(*url, "fullscreen"), "0");
  EXPECT_EQ(query_param(*url, "id"), "1");
  EXPECT_EQ(query_param(*url, "missing"), std::nullopt);
  EXPECT_EQ(query_param(repeat("%", kN), "id"), std::nullopt);
  EXPECT_EQ(query_param("id=" + repeat("%", kN), "id"), std::string(kN, '%'));
  EXPECT_EQ(query_param("id=" + repeat("%E2%82", kN), "id"), repeat("\xEF\xBF\xBD", kN));
}

}  // namespace
}  // namespace orvex
