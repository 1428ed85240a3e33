#include "core/app/launch.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(Launch, TheLaunchedLineJoinsTheArgumentsAfterWindows) {
  EXPECT_EQ(launched_message({}), "windows ");
  EXPECT_EQ(launched_message({"--autostart"}), "windows --autostart");
  EXPECT_EQ(launched_message({"a b", "", "c"}), "windows a b  c");
}

TEST(Launch, OnlyTheExactArgumentMarksASignInStart) {
  EXPECT_TRUE(is_sign_in_start({"--autostart"}));
  EXPECT_TRUE(is_sign_in_start({"x", "--autostart"}));
  EXPECT_FALSE(is_sign_in_start({}));
  EXPECT_FALSE(is_sign_in_start({"--AUTOSTART"}));
  EXPECT_FALSE(is_sign_in_start({"--autostart=1"}));
  EXPECT_FALSE(is_sign_in_start({" --autostart"}));
}

TEST(Launch, BackendPortTable) {
  const std::pair<std::optional<std::string>, std::uint16_t> cases[] = {
      {std::nullopt, 3030},
      {"3031", 3031},
      {"+3031", 3031},
      {"3031x", 3030},
      {"-1", 3030},
      {"70000", 3030},
      {"", 3030},
      {"+", 3030},
      {"65535", 65535},
      {"65536", 3030},
      {"0", 0},
      {"00080", 80},
      {" 80", 3030},
      {"80 ", 3030},
      {"++80", 3030},
      {"0x50", 3030},
      {"99999999999999999999", 3030},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(backend_port_from(value), expected) << value.value_or("<unset>");
  }
}

}  // namespace
}  // namespace orvex
