#include <gtest/gtest.h>

#include "core/update/semver.h"

namespace orvex::update {
namespace {

SemVer version(const std::string& text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed.version.has_value()) << text << ": " << parsed.error;
  return parsed.version.value_or(SemVer{});
}

struct OrderCase {
  const char* lower;
  const char* higher;
};

// Each pair is strictly ordered, in both directions.
TEST(VersionOrder, HigherVersionsRankAbove) {
  const OrderCase cases[] = {
      {"4.11.13", "4.11.14"},
      {"4.11.13", "4.12.0"},
      {"4.11.13", "5.0.0"},
      {"4.9.99", "4.10.0"},  // numbers, not text
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric identifiers rank below alphanumeric
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},  // numeric identifiers compare as numbers
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0", "1.0.0+build"},  // a build part ranks above none
      {"1.0.0+build.1", "1.0.0+build.2"},
      {"1.0.0+build.2", "1.0.0+build.10"},
      {"1.0.0+9", "1.0.0+a"},
      {"1.0.0+build", "1.0.0+build.1"},
      {"1.0.0-rc.1+zzz", "1.0.0"},  // the pre-release decides before the build part
      {"18446744073709551614.0.0", "18446744073709551615.0.0"},
  };
  for (const auto& [lower, higher] : cases) {
    EXPECT_TRUE(compare_semver(version(lower), version(higher)) < 0) << lower << " < " << higher;
    EXPECT_TRUE(compare_semver(version(higher), version(lower)) > 0) << higher << " > " << lower;
  }
}

TEST(VersionOrder, EqualOnlyWhenEveryPartIsEqual) {
  const char* same[] = {"4.11.13", "1.0.0-rc.1", "1.0.0+build.5", "1.0.0-x.7.z+001"};
  for (const char* text : same) EXPECT_TRUE(compare_semver(version(text), version(text)) == 0) << text;
  // Versions differing only in their build part are not equal.
  EXPECT_TRUE(compare_semver(version("1.0.0+a"), version("1.0.0+b")) != 0);
  EXPECT_TRUE(compare_semver(version("1.0.0+01"), version("1.0.0+1")) != 0);
}

TEST(VersionOrder, ParsesTheSemanticVersionGrammar) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"0.0.0", true},
      {"4.11.13", true},
      {"1.2.3-rc.1+build.5", true},
      {"1.2.3-0.a-b.c", true},
      {"1.2.3+001.0002", true},  // build identifiers may have leading zeros
      {"1.2.3-x-y-z.--", true},
      {"1.2", false},
      {"1.2.3.4", false},
      {"01.2.3", false},
      {"1.02.3", false},
      {"1.2.03", false},
      {"1.2.3-01", false},  // numeric pre-release identifier with a leading zero
      {"1.2.3-", false},
      {"1.2.3+", false},
      {"1.2.3-a..b", false},
      {"1.2.3-a_b", false},
      {"1.2.3+a+b", false},
      {"v1.2.3", false},  // the manifest strips "v" itself
      {" 1.2.3", false},
      {"1.2.3 ", false},
      {"18446744073709551616.0.0", false},  // beyond 64 bits
      {"-1.2.3", false},
      {"", false},
  };
  for (const auto& [text, valid] : cases) {
    const auto parsed = parse_semver(text);
    EXPECT_EQ(parsed.version.has_value(), valid) << '"' << text << '"' << " " << parsed.error;
    if (valid) {
      EXPECT_EQ(parsed.version->to_string(), text);
    } else {
      EXPECT_FALSE(parsed.error.empty()) << text;
    }
  }
}

}  // namespace
}  // namespace orvex::update
