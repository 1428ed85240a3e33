#include "core/url/query_param.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/url/command_argument.h"
#include "core/url/url.h"

namespace orvex {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct LookupCase {
  const char* why;
  std::string query;
  std::string name;
  std::optional<std::string> expected;
};

TEST(QueryParam, LookupAndDecodingTable) {
  const LookupCase cases[] = {
      {"plain value", "id=DISPLAY1", "id", "DISPLAY1"},
      {"backslashes written as %5C", "id=%5C%5C.%5CDISPLAY1", "id", "\\\\.\\DISPLAY1"},
      {"lower-case hex", "id=%5c%2b", "id", "\\+"},
      {"lone percent stays", "id=100%", "id", "100%"},
      {"percent with one hex digit stays", "id=%4", "id", "%4"},
      {"percent with one hex digit then text", "id=%4G", "id", "%4G"},
      {"percent before an escape", "id=%%41", "id", "%A"},
      {"plus stays plus", "id=a+b", "id", "a+b"},
      {"escaped plus", "id=a%2Bb", "id", "a+b"},
      {"escaped space", "id=a%20b", "id", "a b"},
      {"escaped NUL is a byte", "id=a%00b", "id", std::string("a\0b", 3)},
      {"escaped equals and ampersand", "id=%3D%26", "id", "=&"},
      {"value keeps later equals signs", "id=a=b=c", "id", "a=b=c"},
      {"first of duplicate names wins", "id=first&id=second", "id", "first"},
      {"empty value is empty, not absent", "id=&id=second", "id", ""},
      {"empty value at the end", "fullscreen=1&id=", "id", ""},
      {"piece without equals skipped", "id&id=2", "id", "2"},
      {"only a piece without equals", "id", "id", std::nullopt},
      {"missing name", "fullscreen=1", "id", std::nullopt},
      {"empty query", "", "id", std::nullopt},
      {"names compare byte for byte", "ID=1", "id", std::nullopt},
      {"names are not decoded", "i%64=1", "id", std::nullopt},
      {"prefix of a name is no match", "idx=1&id=2", "id", "2"},
      {"longer wanted name", "id=1", "idx", std::nullopt},
      {"empty pieces around", "&&id=1&&", "id", "1"},
      {"second parameter", "id=1&fullscreen=0", "fullscreen", "0"},
      {"valid two-byte UTF-8", "id=%C3%A9", "id", "\xC3\xA9"},
      {"valid four-byte UTF-8", "id=%F0%9F%98%80", "id", "\xF0\x9F\x98\x80"},
      {"stray byte", "id=%FF", "id", kFffd},
      {"two stray bytes", "id=%FE%FF", "id", kFffd + kFffd},
      {"lone continuation byte", "id=a%80b", "id", "a" + kFffd + "b"},
      {"truncated two-byte sequence", "id=%C3", "id", kFffd},
      {"broken two-byte sequence", "id=%C3%28", "id", kFffd + "("},
      {"truncated three-byte sequence is one U+FFFD", "id=%E2%82", "id", kFffd},
      {"broken three-byte sequence", "id=%E2%82%28", "id", kFffd + "("},
      {"truncated four-byte sequence is one U+FFFD", "id=a%F0%9F%98b", "id", "a" + kFffd + "b"},
      {"overlong slash, two bytes", "id=%C0%AF", "id", kFffd + kFffd},
      {"overlong slash, three bytes", "id=%E0%80%AF", "id", kFffd + kFffd + kFffd},
      {"overlong slash, four bytes", "id=%F0%80%80%AF", "id", kFffd + kFffd + kFffd + kFffd},
      {"surrogate", "id=%ED%A0%80", "id", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "id=%F4%90%80%80", "id", kFffd + kFffd + kFffd + kFffd},
      {"highest code point", "id=%F4%8F%BF%BF", "id", "\xF4\x8F\xBF\xBF"},
      {"256 bytes after decoding", "id=" + repeat("%41", 256), "id", std::string(256, 'A')},
      {"257 bytes after decoding", "id=" + repeat("%41", 257), "id", std::string(257, 'A')},
      {"256 bytes of two-byte characters", "id=" + repeat("%C3%A9", 128), "id", repeat("\xC3\xA9", 128)},
      {"a cut character at the end becomes three bytes", "id=" + repeat("%C3%A9", 127) + "%C3", "id",
       repeat("\xC3\xA9", 127) + kFffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(query_param(c.query, c.name), c.expected);
  }
}

struct UrlCase {
  const char* url;
  const char* name;
  std::optional<std::string> expected;
};

// The query as the parser leaves it: characters it escapes come back.
TEST(QueryParam, ReadsParsedCommandUrls) {
  const UrlCase cases[] = {
      {"orvex-display:screen?id=%5C%5C.%5CDISPLAY1&fullscreen=1", "id", "\\\\.\\DISPLAY1"},
      {"orvex-display:screen?id=%5C%5C.%5CDISPLAY1&fullscreen=1", "fullscreen", "1"},
      {"orvex-display:screen?id=\\\\.\\DISPLAY2", "id", "\\\\.\\DISPLAY2"},
      {"orvex-display:screen?id=a b", "id", "a b"},
      {"orvex-display:screen?id=\"x\"<y>", "id", "\"x\"<y>"},
      {"orvex-display:screen?id=\xC3\xA9", "id", "\xC3\xA9"},
      {"orvex-display:screen?id=\xFF", "id", kFffd},
      {"orvex-display:screen?id=1#fullscreen=1", "fullscreen", std::nullopt},
      {"orvex-display:screen?id=1#x", "id", "1"},
      {"orvex-display:screen?id=a\tb\nc", "id", "abc"},
      {"orvex-display:phone?now=1", "now", "1"},
      {"orvex-display:phone", "now", std::nullopt},
      {"orvex-display:phone?", "now", std::nullopt},
      {"orvex-display:phone?now", "now", std::nullopt},
      {"orvex-display:phone?now=", "now", ""},
      {"orvex-display:fullscreen?on=0&on=1", "on", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url = parse_url(c.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(query_param(*url, c.name), c.expected);
  }
}

struct ArgumentCase {
  const char* url;
  const char* scheme;
  const char* argument;
};

TEST(CommandArgument, IsThePathAsParsedNeverDecoded) {
  const ArgumentCase cases[] = {
      {"orvex-home:return", "orvex-home", "return"},
      {"ORVEX-HOME:return", "orvex-home", "return"},
      {"orvex-home:Return", "orvex-home", "Return"},
      {"orvex-home:", "orvex-home", ""},
      {"orvex-home://return", "orvex-home", ""},
      {"orvex-home://return/gesture-on", "orvex-home", "/gesture-on"},
      {"orvex-home:/return", "orvex-home", "/return"},
      {"orvex-home:return?x=1#y", "orvex-home", "return"},
      {"orvex-home:return ", "orvex-home", "return"},
      {" orvex-home:return", "orvex-home", "return"},
      {"orvex-home:ret\nurn", "orvex-home", "return"},
      {"orvex-home:re%74urn", "orvex-home", "re%74urn"},
      {"orvex-home:ret urn", "orvex-home", "ret urn"},
      {"orvex-home:return\x7F", "orvex-home", "return%7F"},
      {"orvex-home:r\xC3\xA9tour", "orvex-home", "r%C3%A9tour"},
      {"orvex-display:screen?id=1", "orvex-display", "screen"},
      {"orvex-display:scr%65en?id=1", "orvex-display", "scr%65en"},
      {"orvex-fullscreen:toggle#", "orvex-fullscreen", "toggle"},
      {"orvex-update:", "orvex-update", ""},
      {"orvex-cursor:anything/at/all", "orvex-cursor", "anything/at/all"},
      {"orvex-setup:enable-task", "orvex-setup", "enable-task"},
      {"orvex-focus:type-start", "orvex-focus", "type-start"},
      {"orvex-app:spotlight-open", "orvex-app", "spotlight-open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url = parse_url(c.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(command_argument(*url), c.argument);
  }
}

}  // namespace
}  // namespace orvex
