// "orvex-display" verbs and their parameters, as the command's thread reads
// them from the query the URL parser leaves (still percent-encoded).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/bridge/display_command.h"
#include "tests/unit/bridge/recording_commands.h"

namespace orvex {
namespace {

using Verb = DisplayCall::Verb;

DisplayCall none() {
  return {};
}
DisplayCall auto_call() {
  return {Verb::kAuto, false, {}, std::nullopt};
}
DisplayCall phone(bool now) {
  return {Verb::kPhone, now, {}, std::nullopt};
}
DisplayCall screen(std::string id, std::optional<bool> fullscreen = std::nullopt) {
  return {Verb::kScreen, false, std::move(id), fullscreen};
}
DisplayCall fullscreen(bool on) {
  return {Verb::kFullscreen, on, {}, std::nullopt};
}

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct Row {
  std::string verb;
  std::optional<std::string> query;
  DisplayCall expected;
};

void check(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    // Appended piece by piece: GCC 12 at -O3 reports a bogus overflow for a
    // literal followed by a temporary string.
    std::string label = row.verb;
    if (row.query) label.append("?").append(*row.query, 0, 60);
    const DisplayCall call = display_call(row.verb, row.query);
    EXPECT_EQ(call.verb, row.expected.verb) << label;
    EXPECT_EQ(call.flag, row.expected.flag) << label;
    EXPECT_EQ(call.id, row.expected.id) << label;
    EXPECT_EQ(call.fullscreen, row.expected.fullscreen) << label;
  }
}

TEST(DisplayCommand, VerbsAreComparedExactly) {
  check({
      {"auto", std::nullopt, auto_call()},
      {"auto", "id=1&now=1", auto_call()},
      {"Auto", std::nullopt, none()},
      {"auto ", std::nullopt, none()},
      {"", "id=1", none()},
      {"screens", "id=1", none()},
      {"scr%65en", "id=1", none()},
  });
}

TEST(DisplayCommand, PhoneNowMustBeExactlyOne) {
  check({
      {"phone", std::nullopt, phone(false)},
      {"phone", "", phone(false)},
      {"phone", "now=1", phone(true)},
      {"phone", "now=0", phone(false)},
      {"phone", "now=", phone(false)},
      {"phone", "now=01", phone(false)},
      {"phone", "now=1%20", phone(false)},
      {"phone", "now=true", phone(false)},
      {"phone", "now=%31", phone(true)},
      {"phone", "now", phone(false)},
      {"phone", "NOW=1", phone(false)},
      {"phone", "x=1&now=1", phone(true)},
      {"phone", "now=1&now=0", phone(true)},
      {"phone", "now=0&now=1", phone(false)},
      {"phone", "now&now=1", phone(true)},
  });
}

TEST(DisplayCommand, ScreenIdIsPercentDecoded) {
  check({
      {"screen", "id=%5C%5C.%5CDISPLAY2", screen("\\\\.\\DISPLAY2")},
      {"screen", "id=%5c%5c.%5cDISPLAY2", screen("\\\\.\\DISPLAY2")},
      {"screen", "id=\\\\.\\DISPLAY2", screen("\\\\.\\DISPLAY2")},
      {"screen", "id=fp:2560x720@1+0,0", screen("fp:2560x720@1+0,0")},
      {"screen", "id=%", screen("%")},
      {"screen", "id=100%", screen("100%")},
      {"screen", "id=%zz%4", screen("%zz%4")},
      {"screen", "id=a+b", screen("a+b")},
      {"screen", "id=a=b", screen("a=b")},
      {"screen", "id=%C3%A9cran",
       screen("\xC3\xA9"
              "cran")},
      {"screen", "id=%FF", screen("\xEF\xBF\xBD")},
      {"screen", "id=%C3", screen("\xEF\xBF\xBD")},
      {"screen", "id=%26&fullscreen=1", screen("&", true)},
  });
}

TEST(DisplayCommand, ScreenNeedsAnIdOfOneTo256BytesAfterDecoding) {
  check({
      {"screen", std::nullopt, none()},
      {"screen", "", none()},
      {"screen", "id=", none()},
      {"screen", "id", none()},
      {"screen", "fullscreen=1", none()},
      {"screen", "ID=a", none()},
      {"screen", "id=" + std::string(256, 'x'), screen(std::string(256, 'x'))},
      {"screen", "id=" + std::string(257, 'x'), none()},
      // Counted after decoding: 768 characters in the URL are 256 bytes.
      {"screen", "id=" + repeat("%41", 256), screen(std::string(256, 'A'))},
      {"screen", "id=" + repeat("%41", 257), none()},
      {"screen", "id=" + repeat("%C3%A9", 128), screen(repeat("\xC3\xA9", 128))},
      {"screen", "id=" + repeat("%C3%A9", 128) + "x", none()},
      {"screen", "id=" + std::string(70000, '%'), none()},
  });
}

TEST(DisplayCommand, ScreenFullscreenIsOptionalAndExactlyOneMeansOn) {
  check({
      {"screen", "id=a", screen("a")},
      {"screen", "id=a&fullscreen=1", screen("a", true)},
      {"screen", "fullscreen=1&id=a", screen("a", true)},
      {"screen", "id=a&fullscreen=0", screen("a", false)},
      {"screen", "id=a&fullscreen=", screen("a", false)},
      {"screen", "id=a&fullscreen=yes", screen("a", false)},
      {"screen", "id=a&fullscreen", screen("a")},
      {"screen", "id=a&Fullscreen=1", screen("a")},
  });
}

TEST(DisplayCommand, FullscreenNeedsOn) {
  check({
      {"fullscreen", std::nullopt, none()},
      {"fullscreen", "", none()},
      {"fullscreen", "off=1", none()},
      {"fullscreen", "on", none()},
      {"fullscreen", "on=1", fullscreen(true)},
      {"fullscreen", "on=0", fullscreen(false)},
      {"fullscreen", "on=", fullscreen(false)},
      {"fullscreen", "on=true", fullscreen(false)},
      {"fullscreen", "on=%31", fullscreen(true)},
  });
}

TEST(DisplayCommand, EachCallReachesItsCommand) {
  struct Case {
    DisplayCall call;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {none(), {}},
      {auto_call(), {"display_auto()@ui"}},
      {phone(true), {"display_phone(true)@ui"}},
      {phone(false), {"display_phone(false)@ui"}},
      {screen("a"), {"display_screen(a)@ui"}},
      {screen("a", false), {"display_screen(a, false)@ui"}},
      {screen("a", true), {"display_screen(a, true)@ui"}},
      {fullscreen(true), {"display_fullscreen(true)@ui"}},
      {fullscreen(false), {"display_fullscreen(false)@ui"}},
  };
  for (const auto& c : cases) {
    test::RecordingCommands commands;
    run_display_call(c.call, commands);
    EXPECT_EQ(commands.calls(), c.calls);
  }
}

}  // namespace
}  // namespace orvex
