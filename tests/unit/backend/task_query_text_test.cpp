// What schtasks printed, in either encoding, and which part of it says the
// task is switched off.
#include "core/backend/task_query_text.h"

#include <gtest/gtest.h>

#include "tests/unit/backend/backend_fixture.h"

namespace orvex {
namespace {

struct DecodeCase {
  std::string name;
  std::string bytes;
  std::string text;
};

class DecodeTaskOutputTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTaskOutputTest, DecodesLenientlyWithReplacementCharacters) {
  EXPECT_EQ(decode_task_output(GetParam().bytes), GetParam().text);
}

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTaskOutputTest,
    ::testing::Values(
        DecodeCase{"PlainUtf8", "<Task>", "<Task>"},
        DecodeCase{"Utf8NonAscii", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        DecodeCase{"Empty", "", ""}, DecodeCase{"Utf16WithMark", test::utf16le_with_bom(u"<Task>"), "<Task>"},
        DecodeCase{"Utf16MarkOnly", "\xFF\xFE", ""},
        DecodeCase{"Utf16NonAscii", test::utf16le_with_bom(u"caf\u00E9 \u20AC"), "caf\xC3\xA9 \xE2\x82\xAC"},
        DecodeCase{"Utf16SurrogatePair", test::utf16le_with_bom(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80"},
        DecodeCase{"Utf16LoneHighSurrogate",
                   test::utf16le_with_bom(u"\xD83D"
                                          u"a"),
                   kFffd + "a"},
        DecodeCase{"Utf16LoneLowSurrogate", test::utf16le_with_bom(u"a\xDE00"), "a" + kFffd},
        DecodeCase{"Utf16HighSurrogateAtEnd", test::utf16le_with_bom(u"a\xD83D"), "a" + kFffd},
        DecodeCase{"Utf16OddLastByte", test::utf16le_with_bom(u"ab") + "c", "ab" + kFffd},
        DecodeCase{"MarkReversedIsNotUtf16", std::string("\xFE\xFF") + "a", kFffd + kFffd + "a"},
        DecodeCase{"Utf8TruncatedSequence", "a\xE2\x82", "a" + kFffd},
        DecodeCase{"Utf8BadContinuation", "\xC3(", kFffd + "("},
        DecodeCase{"Utf8Overlong", "\xC0\xAF", kFffd + kFffd},
        DecodeCase{"Utf8EncodedSurrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        DecodeCase{"Utf8BeyondUnicode", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        DecodeCase{"Utf8LoneContinuation", "\x80x", kFffd + "x"}),
    [](const ::testing::TestParamInfo<DecodeCase>& param_info) { return param_info.param.name; });

struct BlockCase {
  std::string name;
  std::string xml;
  std::string block;
  bool switched_off;
};

class TaskSettingsBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(TaskSettingsBlockTest, OnlyTheSettingsBlockSaysWhetherTheTaskIsOff) {
  EXPECT_EQ(task_settings_block(GetParam().xml), GetParam().block);
  EXPECT_EQ(task_switched_off(GetParam().xml), GetParam().switched_off);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskSettingsBlockTest,
    ::testing::Values(
        BlockCase{"SettingsOff", "<Task><Settings><Enabled>false</Enabled></Settings></Task>",
                  "<Settings><Enabled>false</Enabled>", true},
        BlockCase{"SettingsOn", "<Settings><Enabled>true</Enabled></Settings>",
                  "<Settings><Enabled>true</Enabled>", false},
        BlockCase{"OnlyATriggerIsOff",
                  "<Triggers><LogonTrigger><Enabled>false</Enabled></LogonTrigger></Triggers>"
                  "<Settings><Enabled>true</Enabled></Settings>",
                  "<Settings><Enabled>true</Enabled>", false},
        BlockCase{"AfterTheSettingsDoesNotCount",
                  "<Settings><Hidden>false</Hidden></Settings><Actions><Enabled>false</Enabled></Actions>",
                  "<Settings><Hidden>false</Hidden>", false},
        BlockCase{"NoSettings", "<Triggers><Enabled>false</Enabled></Triggers>", "", false},
        BlockCase{"SettingsNeverClosed", "<Settings><Enabled>false</Enabled>", "", false},
        BlockCase{"CloseBeforeOpenIsSkipped",
                  "</Settings><Settings a=\"1\"><Enabled>false</Enabled></Settings>",
                  "<Settings a=\"1\"><Enabled>false</Enabled>", true},
        BlockCase{"OtherSpellingIsNotOff", "<Settings><Enabled>False</Enabled></Settings>",
                  "<Settings><Enabled>False</Enabled>", false}),
    [](const ::testing::TestParamInfo<BlockCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace orvex
