/*
 * Table-driven tests of the release manifest parser, the download chooser and the RFC 3339
 * checker. Each body goes through parse_release_manifest, whose result holds either a manifest or
 * an error text. Accepted rows compare the stored version_text, and rejected rows compare only how
 * the error begins. A parsed manifest is then handed to choose_download with a bundle type, which
 * picks a url and signature from the platforms object using the key list that platform_keys
 * builds. rfc3339_error returns no value for a valid date-time and the reason otherwise.
 */
#include <gtest/gtest.h>

#include "core/update/release_manifest.h"
#include "core/update/rfc3339.h"

namespace orvex::update {
namespace {

// One table row: only the field on the side the row selects is read, so a rejected row leaves
// version empty and an accepted row leaves error empty.
struct ManifestCase {
  const char* name;
  const char* body;
  const char* error;    // empty: accepted
  const char* version;  // offered text when accepted
};

// Every lowercase leading v is stripped ("vvv1.2.3-rc.1" offers 1.2.3-rc.1), but a capital V stays
// and fails. Duplicate top-level keys are refused, even unknown ones, and name counts as version.
// Duplicates nested inside extra or platforms are accepted. When platforms is present, a malformed
// top-level url such as 5 is not an error. A leading byte-order mark makes the body invalid JSON.
TEST(ReleaseManifest, AcceptsAndRejectsByTheRules) {
  const ManifestCase cases[] = {
      {"plain", R"({"version":"1.2.3","url":"https://h/a.exe","signature":"s"})", "", "1.2.3"},
      {"one leading v", R"({"version":"v1.2.3","url":"https://h/a.exe","signature":"s"})", "", "1.2.3"},
      {"every leading v", R"({"version":"vvv1.2.3-rc.1","url":"https://h/a.exe","signature":"s"})", "",
       "1.2.3-rc.1"},
      {"name alias", R"({"name":"v2.0.0","url":"https://h/a.exe","signature":"s"})", "", "2.0.0"},
      {"notes and date",
       R"({"version":"1.0.0","notes":"n","pub_date":"2024-02-29T23:59:60.5+05:30",)"
       R"("url":"u","signature":"s"})",
       "", "1.0.0"},
      {"null optionals", R"({"version":"1.0.0","notes":null,"pub_date":null,"url":"u","signature":"s"})", "",
       "1.0.0"},
      {"unknown members skipped", R"({"version":"1.0.0","extra":{"a":1,"a":2},"url":"u","signature":"s"})",
       "", "1.0.0"},
      {"platforms without top-level pair",
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"u",)"
       R"("signature":"s"}}})",
       "", "1.0.0"},
      {"platforms with wrong top-level pair ignored",
       R"({"version":"1.0.0","url":5,"platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})", "",
       "1.0.0"},
      {"nested duplicate keeps last",
       R"({"version":"1.0.0","platforms":{"a":{"url":"u","signature":"s"},)"
       R"("a":{"url":"v","signature":"t"}}})",
       "", "1.0.0"},

      {"no version", R"({"url":"u","signature":"s"})",
       "the `version` field was not set on the updater response", ""},
      {"version not a string", R"({"version":1,"url":"u","signature":"s"})",
       "invalid type for `version`: expected a string", ""},
      {"version not semver", R"({"version":"1.2","url":"u","signature":"s"})",
       "invalid value for `version`: expected MAJOR.MINOR.PATCH", ""},
      {"capital V is not stripped", R"({"version":"V1.2.3","url":"u","signature":"s"})",
       "invalid value for `version`: ", ""},
      {"pub_date invalid",
       R"({"version":"1.0.0","pub_date":"2024-13-01T00:00:00Z","url":"u","signature":"s"})",
       "invalid value for `pub_date`: month out of range", ""},
      {"pub_date without zone",
       R"({"version":"1.0.0","pub_date":"2024-01-01T00:00:00","url":"u","signature":"s"})",
       "invalid value for `pub_date`: premature end of input", ""},
      {"url missing", R"({"version":"1.0.0","signature":"s"})",
       "the `url` field was not set on the updater response", ""},
      {"signature missing", R"({"version":"1.0.0","url":"https://h/a.exe"})",
       "the `signature` field was not set on the updater response", ""},
      {"duplicate version", R"({"version":"1.0.0","version":"2.0.0","url":"u","signature":"s"})",
       "duplicate field `version` in the release JSON", ""},
      {"version and its alias", R"({"version":"1.0.0","name":"2.0.0","url":"u","signature":"s"})",
       "duplicate field `version` in the release JSON", ""},
      {"duplicate unknown member", R"({"version":"1.0.0","x":1,"x":1,"url":"u","signature":"s"})",
       "duplicate field `x` in the release JSON", ""},
      {"duplicate url", R"({"version":"1.0.0","url":"u","url":"u","signature":"s"})",
       "duplicate field `url` in the release JSON", ""},
      {"platform entry without signature",
       R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"u"}}})",
       "invalid value for `platforms.windows-x86_64`", ""},
      {"not an object", R"(["version"])", "the release JSON is not an object", ""},
      {"not JSON", R"({"version":)", "the release JSON is not valid JSON", ""},
      {"byte-order mark", "\xEF\xBB\xBF{\"version\":\"1.0.0\",\"url\":\"u\",\"signature\":\"s\"}",
       "the release JSON is not valid JSON", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_release_manifest(c.body);
    // Constructing a std::string makes an empty literal select the accepted branch, which then
    // checks the offered version text.
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(parsed.manifest.has_value()) << c.name << ": " << parsed.error;
      EXPECT_EQ(parsed.manifest->version_text, c.version) << c.name;
    } else {
      EXPECT_FALSE(parsed.manifest.has_value()) << c.name;
      // rfind with position 0 returns 0 only when the error starts with c.error. Each row
      // therefore fixes the leading text, for example `invalid value for `version`: `, and leaves
      // the detail after it free.
      EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << c.name << ": " << parsed.error;
    }
  }
}

TEST(ReleaseManifest, PlatformsWinOverTheTopLevelPair) {
  const auto parsed = parse_release_manifest(
      R"({"version":"1.0.0","url":"https://top/a.exe","signature":"top",)"
      R"("platforms":{"windows-x86_64":{"url":"https://platform/a.exe","signature":"platform"}}})");
  ASSERT_TRUE(parsed.manifest);
  const auto choice = choose_download(*parsed.manifest, "unknown");
  ASSERT_TRUE(choice.download) << choice.error;
  EXPECT_EQ(choice.download->url, "https://platform/a.exe");
  EXPECT_EQ(choice.download->signature, "platform");
}

// A windows-x86_64-unknown entry is present, but the bundle type "unknown" still ends on the
// generic entry, because platform_keys adds no suffixed key for it.
TEST(ReleaseManifest, PlatformKeysAreTriedInOrder) {
  const char* body =
      R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"generic","signature":"g"},)"
      R"("windows-x86_64-nsis":{"url":"nsis","signature":"n"},"windows-x86_64-msi":{"url":"msi","signature":"m"},)"
      R"("windows-x86_64-unknown":{"url":"unknown","signature":"u"}}})";
  const auto parsed = parse_release_manifest(body);
  ASSERT_TRUE(parsed.manifest) << parsed.error;
  struct Case {
    const char* bundle_type;
    const char* url;
  };
  // nsis and msi each find their own suffixed entry first. "unknown" and the empty string both
  // fall through to windows-x86_64.
  const Case cases[] = {{"nsis", "nsis"}, {"msi", "msi"}, {"unknown", "generic"}, {"", "generic"}};
  for (const auto& [bundle_type, url] : cases) {
    const auto choice = choose_download(*parsed.manifest, bundle_type);
    ASSERT_TRUE(choice.download) << bundle_type;
    EXPECT_EQ(choice.download->url, url) << bundle_type;
  }
  // The key list is ordered from most specific to generic, and the chooser walks it in that order.
  EXPECT_EQ(platform_keys("nsis"), (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platform_keys("unknown"), (std::vector<std::string>{"windows-x86_64"}));
}

// With only a linux entry, no key matches. The error lists every key tried, in order, each quoted,
// inside brackets.
TEST(ReleaseManifest, MissingPlatformNamesTheKeysTried) {
  const auto parsed = parse_release_manifest(
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})");
  ASSERT_TRUE(parsed.manifest);
  const auto choice = choose_download(*parsed.manifest, "nsis");
  EXPECT_FALSE(choice.download);
  EXPECT_EQ(
      choice.error,
      "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
      "response `platforms` object");
}

// Lowercase t and z, a space as separator, nine fraction digits, the leap days of 2024 and 2000,
// and second 60 are all valid. 1900 is not a leap year, so its February 29 is refused. Positions
// count from one: in "2024-01-01T00:00:00.Z" the Z after the bare dot is the 21st character, and
// in "2024-1-01" the dash where a second month digit is due is the 7th.
TEST(Rfc3339, ValidatesDateTimes) {
  struct Case {
    const char* text;
    const char* error;  // empty: valid
  };
  const Case cases[] = {
      {"2024-05-01T12:30:00Z", ""},
      {"2024-05-01t12:30:00z", ""},
      {"2024-05-01 12:30:00+02:00", ""},
      {"2024-05-01T12:30:00.123456789-11:30", ""},
      {"2024-02-29T00:00:00Z", ""},
      {"2000-02-29T00:00:00Z", ""},
      {"2016-12-31T23:59:60Z", ""},
      {"2023-02-29T00:00:00Z", "day out of range"},
      {"1900-02-29T00:00:00Z", "day out of range"},
      {"2024-04-31T00:00:00Z", "day out of range"},
      {"2024-00-10T00:00:00Z", "month out of range"},
      {"2024-01-01T24:00:00Z", "hour out of range"},
      {"2024-01-01T00:60:00Z", "minute out of range"},
      {"2024-01-01T00:00:61Z", "second out of range"},
      {"2024-01-01T00:00:00+24:00", "offset hour out of range"},
      {"2024-01-01T00:00:00.Z", "invalid character at position 21"},
      {"2024-01-01", "premature end of input"},
      {"2024-1-01T00:00:00Z", "invalid character at position 7"},
      {"2024-01-01T00:00:00Zx", "trailing input: invalid character at position 21"},
      {"", "premature end of input"},
  };
  for (const auto& [text, error] : cases) {
    const auto reason = rfc3339_error(text);
    if (std::string(error).empty()) {
      EXPECT_FALSE(reason.has_value()) << text << ": " << reason.value_or("");
    } else {
      // value_or("<valid>") makes an unexpectedly valid text show up as a readable mismatch
      // instead of a bad optional access.
      EXPECT_EQ(reason.value_or("<valid>"), error) << text;
    }
  }
}

}  // namespace
}  // namespace orvex::update
