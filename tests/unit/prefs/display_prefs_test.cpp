#include "core/prefs/display_prefs.h"
#include "tests/unit/prefs/prefs_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

DisplayPrefs with(void (*change)(DisplayPrefs&)) {
  DisplayPrefs prefs;
  change(prefs);
  return prefs;
}

const DisplayPrefs kDefaults{};
const DisplayPrefs kFullscreenOnly = with([](DisplayPrefs& p) { p.fullscreen = true; });

struct ParseCase {
  std::string name;
  std::string bytes;
  DisplayPrefs expected;
};

std::string nested(const std::string& open, const std::string& close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

std::vector<ParseCase> parse_cases() {
  return {
      {"EmptyFile", "", kDefaults},
      {"OnlyWhiteSpace", " \n\t", kDefaults},
      {"OnlyFullscreen", R"({"fullscreen": true})", kFullscreenOnly},
      {"OnlyFullscreenFalseIsValid", R"({"fullscreen": false, "cursor_guard": false})",
       with([](DisplayPrefs& p) { p.cursor_guard = false; })},
      {"EveryFieldSet",
       R"({"fullscreen":true,"monitor":"\\\\.\\DISPLAY2","placement":"screen","monitor_fingerprint":"2560x720@1",)"
       R"("cursor_guard":false,"focus_guard":false,"swipe_home":false,"hide_on_rdp":true,"gpu_pin":false})",
       with([](DisplayPrefs& p) {
         p.fullscreen = true;
         p.monitor = R"(\\.\DISPLAY2)";
         p.placement = PlacementMode::kScreen;
         p.monitor_fingerprint = "2560x720@1";
         p.cursor_guard = p.focus_guard = p.swipe_home = p.gpu_pin = false;
         p.hide_on_rdp = true;
       })},
      {"KeysInAnyOrder", R"({"gpu_pin": false, "monitor": "fp:2560x720@1+-720,0", "fullscreen": true})",
       with([](DisplayPrefs& p) {
         p.fullscreen = true;
         p.gpu_pin = false;
         p.monitor = "fp:2560x720@1+-720,0";
       })},
      {"SurroundingWhiteSpace", " \r\n\t{\"fullscreen\": true}\n\n ", kFullscreenOnly},
      // "fullscreen" is the one key that must be present.
      {"NoFullscreenButPhone", R"({"placement": "phone"})", kDefaults},
      {"NoFullscreenButOtherKeys", R"({"cursor_guard": false, "gpu_pin": false})", kDefaults},
      {"EmptyObject", "{}", kDefaults},
      {"KeysAreCaseSensitive", R"({"Fullscreen": true})", kDefaults},
      {"EscapedKeyNamesTheSameKey", R"({"full\u0073creen": true})", kFullscreenOnly},
      // "placement" never invalidates; only the two exact words count.
      {"PlacementPhone", R"({"fullscreen": true, "placement": "phone"})", with([](DisplayPrefs& p) {
         p.fullscreen = true;
         p.placement = PlacementMode::kPhone;
       })},
      {"PlacementScreen", R"({"fullscreen": true, "placement": "screen"})", with([](DisplayPrefs& p) {
         p.fullscreen = true;
         p.placement = PlacementMode::kScreen;
       })},
      {"PlacementAuto", R"({"fullscreen": true, "placement": "auto"})", kFullscreenOnly},
      {"PlacementCapitalised", R"({"fullscreen": true, "placement": "Phone"})", kFullscreenOnly},
      {"PlacementWithBlank", R"({"fullscreen": true, "placement": "phone "})", kFullscreenOnly},
      {"PlacementNumber", R"({"fullscreen": true, "placement": 2})", kFullscreenOnly},
      {"PlacementNull", R"({"fullscreen": true, "placement": null})", kFullscreenOnly},
      {"PlacementBoolean", R"({"fullscreen": true, "placement": true})", kFullscreenOnly},
      {"PlacementArray", R"({"fullscreen": true, "placement": ["phone"]})", kFullscreenOnly},
      {"PlacementObject", R"({"fullscreen": true, "placement": {"phone": "phone"}})", kFullscreenOnly},
      {"PlacementObjectAfterPhoneKeyDoesNotLeak", R"({"fullscreen": true, "placement": {"x": "phone"}})",
       kFullscreenOnly},
      // Unknown keys are skipped whatever they hold, duplicates inside them included.
      {"UnknownString", R"({"fullscreen": true, "theme": "dark"})", kFullscreenOnly},
      {"UnknownNested", R"({"fullscreen": true, "extra": {"a": [1, {"b": null}], "a": 2}})", kFullscreenOnly},
      {"UnknownHoldsKnownNames", R"({"fullscreen": true, "extra": {"cursor_guard": "no", "gpu_pin": 1}})",
       kFullscreenOnly},
      {"UnknownNumberFormats", R"({"fullscreen": true, "n": -1.5e300, "m": 18446744073709551615})",
       kFullscreenOnly},
      // Duplicates at the top level make the file invalid.
      {"DuplicateCursorGuard", R"({"fullscreen": true, "cursor_guard": false, "cursor_guard": false})",
       kDefaults},
      {"DuplicateFullscreen", R"({"fullscreen": true, "fullscreen": true})", kDefaults},
      {"DuplicatePlacement", R"({"fullscreen": true, "placement": "phone", "placement": "phone"})",
       kDefaults},
      {"DuplicateUnknownKey", R"({"fullscreen": true, "x": 1, "x": 1})", kDefaults},
      {"DuplicateThroughEscape", R"({"fullscreen": true, "full\u0073creen": true})", kDefaults},
      // Wrong types.
      {"BooleanAsString", R"({"fullscreen": true, "cursor_guard": "false"})", kDefaults},
      {"BooleanAsNumber", R"({"fullscreen": 1})", kDefaults},
      {"BooleanAsNull", R"({"fullscreen": true, "gpu_pin": null})", kDefaults},
      {"BooleanAsObject", R"({"fullscreen": true, "hide_on_rdp": {}})", kDefaults},
      {"BooleanAsArray", R"({"fullscreen": [true]})", kDefaults},
      {"MonitorAsNumber", R"({"fullscreen": true, "monitor": 2})", kDefaults},
      {"MonitorAsBoolean", R"({"fullscreen": true, "monitor": false})", kDefaults},
      {"FingerprintAsArray", R"({"fullscreen": true, "monitor_fingerprint": ["2560x720@1"]})", kDefaults},
      {"MonitorNull", R"({"fullscreen": true, "monitor": null, "monitor_fingerprint": null})",
       kFullscreenOnly},
      {"MonitorEmptyString", R"({"fullscreen": true, "monitor": ""})", with([](DisplayPrefs& p) {
         p.fullscreen = true;
         p.monitor = "";
       })},
      {"MonitorNonAscii",
       "{\"fullscreen\": true, \"monitor\": \"\xC3\xA9"
       "cran \\u00e9\"}",
       with([](DisplayPrefs& p) {
         p.fullscreen = true;
         p.monitor =
             "\xC3\xA9"
             "cran \xC3\xA9";
       })},
      {"MonitorEscapedNul", R"({"fullscreen": true, "monitor": "a\u0000b"})", with([](DisplayPrefs& p) {
         p.fullscreen = true;
         p.monitor = std::string("a\0b", 3);
       })},
      // Not one JSON object.
      {"TopLevelArray", R"([{"fullscreen": true}])", kDefaults},
      {"TopLevelString", R"("fullscreen")", kDefaults},
      {"TopLevelNumber", "1", kDefaults},
      {"TopLevelNull", "null", kDefaults},
      {"TrailingText", R"({"fullscreen": true} x)", kDefaults},
      {"TrailingObject", R"({"fullscreen": true}{})", kDefaults},
      {"TrailingComma", R"({"fullscreen": true,})", kDefaults},
      {"TrailingNul", std::string("{\"fullscreen\": true}\0", 21), kDefaults},
      {"Comment", "{\"fullscreen\": true /* on */}", kDefaults},
      {"SingleQuotes", "{'fullscreen': true}", kDefaults},
      {"RawControlCharacterInString", "{\"fullscreen\": true, \"monitor\": \"a\tb\"}", kDefaults},
      {"LoneSurrogateEscape", R"({"fullscreen": true, "monitor": "\ud800"})", kDefaults},
      // Text that is not UTF-8, anywhere in the file.
      {"ByteOrderMark", "\xEF\xBB\xBF{\"fullscreen\": true}", kDefaults},
      {"Latin1InUnknownValue", "{\"fullscreen\": true, \"x\": \"caf\xE9\"}", kDefaults},
      {"OverlongSlash", "{\"fullscreen\": true, \"x\": \"\xC0\xAF\"}", kDefaults},
      {"EncodedSurrogate", "{\"fullscreen\": true, \"x\": \"\xED\xA0\x80\"}", kDefaults},
      {"AboveUnicodeRange", "{\"fullscreen\": true, \"x\": \"\xF4\x90\x80\x80\"}", kDefaults},
      {"TruncatedSequenceAtEnd", "{\"fullscreen\": true}\xE2\x82", kDefaults},
      {"FourByteCharacterIsFine", "{\"fullscreen\": true, \"x\": \"\xF0\x9F\x96\xA5\"}", kFullscreenOnly},
      // Nesting: shallow values under unknown keys load; absurd depth is refused without recursion.
      {"ModeratelyNestedUnknown", "{\"fullscreen\": true, \"x\": " + nested("[", "]", 30) + "}",
       kFullscreenOnly},
      // The top-level object counts: 64 levels in all load, 65 do not.
      {"NestingOfSixtyFourLoads", "{\"fullscreen\": true, \"x\": " + nested("[", "]", 63) + "}",
       kFullscreenOnly},
      {"NestingOfSixtyFiveIsRefused", "{\"fullscreen\": true, \"x\": " + nested("[", "]", 64) + "}",
       kDefaults},
      {"DeeplyNestedUnknown", "{\"fullscreen\": true, \"x\": " + nested("[", "]", 100000) + "}", kDefaults},
      {"DeeplyNestedObjects", "{\"fullscreen\": true, \"x\": " + nested("{\"a\":", "}", 2000) + "}",
       kDefaults},
      {"OnlyOpeningBrackets", std::string(500000, '['), kDefaults},
  };
}

void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << c.name;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheRecordOrTheDefaults) {
  EXPECT_EQ(parse_display_prefs(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(FileContents, ParseTable, ::testing::ValuesIn(parse_cases()),
                         [](const auto& test_info) { return test_info.param.name; });

TEST(DisplayPrefsDefaults, AreTheBuiltInRecord) {
  const DisplayPrefs prefs;
  EXPECT_FALSE(prefs.fullscreen);
  EXPECT_EQ(prefs.monitor, std::nullopt);
  EXPECT_EQ(prefs.placement, PlacementMode::kAuto);
  EXPECT_EQ(prefs.monitor_fingerprint, std::nullopt);
  EXPECT_TRUE(prefs.cursor_guard);
  EXPECT_TRUE(prefs.focus_guard);
  EXPECT_TRUE(prefs.swipe_home);
  EXPECT_FALSE(prefs.hide_on_rdp);
  EXPECT_TRUE(prefs.gpu_pin);
  EXPECT_EQ(static_cast<int>(PlacementMode::kAuto), 0);
  EXPECT_EQ(static_cast<int>(PlacementMode::kScreen), 1);
  EXPECT_EQ(static_cast<int>(PlacementMode::kPhone), 2);
  EXPECT_EQ(sizeof(PlacementMode), 1u);
}

TEST(DisplayPrefsFormat, WritesTheDefaultsInTableOrder) {
  EXPECT_EQ(serialize_display_prefs(DisplayPrefs{}),
            "{\n"
            "  \"fullscreen\": false,\n"
            "  \"monitor\": null,\n"
            "  \"placement\": \"auto\",\n"
            "  \"monitor_fingerprint\": null,\n"
            "  \"cursor_guard\": true,\n"
            "  \"focus_guard\": true,\n"
            "  \"swipe_home\": true,\n"
            "  \"hide_on_rdp\": false,\n"
            "  \"gpu_pin\": true\n"
            "}");
}

TEST(DisplayPrefsFormat, EscapesStringsAndWritesEveryValue) {
  DisplayPrefs prefs;
  prefs.fullscreen = true;
  prefs.monitor = R"(\\.\DISPLAY2 "a")";
  prefs.placement = PlacementMode::kPhone;
  prefs.monitor_fingerprint = "2560x720@1.0416666666666667";
  prefs.cursor_guard = false;
  prefs.focus_guard = false;
  prefs.swipe_home = false;
  prefs.hide_on_rdp = true;
  prefs.gpu_pin = false;
  EXPECT_EQ(serialize_display_prefs(prefs),
            "{\n"
            "  \"fullscreen\": true,\n"
            "  \"monitor\": \"\\\\\\\\.\\\\DISPLAY2 \\\"a\\\"\",\n"
            "  \"placement\": \"phone\",\n"
            "  \"monitor_fingerprint\": \"2560x720@1.0416666666666667\",\n"
            "  \"cursor_guard\": false,\n"
            "  \"focus_guard\": false,\n"
            "  \"swipe_home\": false,\n"
            "  \"hide_on_rdp\": true,\n"
            "  \"gpu_pin\": false\n"
            "}");
}

TEST(DisplayPrefsFormat, PlacementWords) {
  EXPECT_EQ(placement_word(PlacementMode::kAuto), "auto");
  EXPECT_EQ(placement_word(PlacementMode::kScreen), "screen");
  EXPECT_EQ(placement_word(PlacementMode::kPhone), "phone");
}

TEST(DisplayPrefsFormat, EveryWrittenRecordReadsBack) {
  const std::vector<std::optional<std::string>> texts = {std::nullopt,
                                                         "",
                                                         R"(\\.\DISPLAY1)",
                                                         "fp:720x2560@1.5+-720,-2560",
                                                         "quote \" back \\ slash / tab \t",
                                                         "line\nbreak\r\x01\x1f",
                                                         std::string("nul\0inside", 10),
                                                         "\xC3\xA9\xE2\x80\x94\xF0\x9F\x96\xA5"};
  for (const auto& text : texts) {
    for (const PlacementMode mode : {PlacementMode::kAuto, PlacementMode::kScreen, PlacementMode::kPhone}) {
      for (int bits = 0; bits < 64; bits += 7) {
        DisplayPrefs prefs;
        prefs.fullscreen = (bits & 1) != 0;
        prefs.cursor_guard = (bits & 2) != 0;
        prefs.focus_guard = (bits & 4) != 0;
        prefs.swipe_home = (bits & 8) != 0;
        prefs.hide_on_rdp = (bits & 16) != 0;
        prefs.gpu_pin = (bits & 32) != 0;
        prefs.placement = mode;
        prefs.monitor = text;
        prefs.monitor_fingerprint = text;
        const std::string bytes = serialize_display_prefs(prefs);
        EXPECT_EQ(parse_display_prefs(bytes), prefs) << bytes;
        EXPECT_NE(bytes.back(), '\n');
      }
    }
  }
}

TEST(DisplayPrefsFormat, BytesThatAreNotUtf8StillGiveAReadableFile) {
  DisplayPrefs prefs;
  prefs.fullscreen = true;
  prefs.monitor = "bad \xFF byte";
  const DisplayPrefs read = parse_display_prefs(serialize_display_prefs(prefs));
  EXPECT_TRUE(read.fullscreen);
  ASSERT_TRUE(read.monitor.has_value());
  EXPECT_EQ(*read.monitor, "bad \xEF\xBF\xBD byte");
}

TEST(DisplayPrefsFormat, EveryTruncationOfAWrittenFileGivesTheDefaults) {
  DisplayPrefs prefs;
  prefs.fullscreen = true;
  prefs.monitor = R"(\\.\DISPLAY3)";
  prefs.placement = PlacementMode::kScreen;
  prefs.gpu_pin = false;
  const std::string bytes = serialize_display_prefs(prefs);
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_EQ(parse_display_prefs(bytes.substr(0, length)), DisplayPrefs{}) << "first " << length << " bytes";
  }
  EXPECT_EQ(parse_display_prefs(bytes), prefs);
}

}  // namespace
}  // namespace orvex
