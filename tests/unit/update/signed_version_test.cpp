#include <gtest/gtest.h>

#include "core/update/signed_version.h"
#include "tests/unit/update/update_world.h"

namespace orvex::update {
namespace {

using test::UpdateWorld;

TEST(SignedVersion, VersionFieldsOfATrustedComment) {
  struct Case {
    const char* comment;
    std::vector<std::string> versions;
  };
  const Case cases[] = {
      {"timestamp:1765670400\tfile:Orvex_4.12.0_x64-setup.exe\tversion:4.12.0", {"4.12.0"}},
      {"version:4.12.0 file:x.exe", {"4.12.0"}},
      {"Orvex 4.12.0 release", {}},
      {"timestamp:1765670400\tfile:Orvex_4.12.0_x64-setup.exe\thashed", {}},
      // Only a field of its own names a version.
      {"file:version:4.12.0 subversion:1.0.0", {}},
      {"version:1.0.0 version:2.0.0", {"1.0.0", "2.0.0"}},
      {"version:", {""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(trusted_comment_versions(c.comment), c.versions) << c.comment;
}

TEST(SignedVersion, OnlyTheManifestsVersionOrNoneIsAccepted) {
  struct Case {
    const char* comment;
    const char* manifest_version;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"file:Orvex_4.12.0_x64-setup.exe\tversion:4.12.0", "4.12.0", std::nullopt},
      {"version:v4.12.0", "4.12.0", std::nullopt},
      {"version:4.12.0-rc.1", "4.12.0-rc.1", std::nullopt},
      {"orvex test release", "4.12.0", std::nullopt},
      {"file:Orvex_4.11.13_x64-setup.exe\tversion:4.11.13", "4.12.0",
       "the signature is for version 4.11.13, but the release manifest offers it as 4.12.0"},
      {"version:4.12.0-rc.1", "4.12.0",
       "the signature is for version 4.12.0-rc.1, but the release manifest offers it as 4.12.0"},
      {"version:4.12.0+build.2", "4.12.0",
       "the signature is for version 4.12.0+build.2, but the release manifest offers it as 4.12.0"},
      {"version:4.12.0 version:4.11.13", "4.12.0",
       "the signature is for version 4.11.13, but the release manifest offers it as 4.12.0"},
      {"version:", "4.12.0", "the signature's trusted comment names ``, which is not a version"},
      {"version:latest", "4.12.0", "the signature's trusted comment names `latest`, which is not a version"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signed_version_mismatch(c.comment, c.manifest_version), c.refusal) << c.comment;
  }
}

std::string installer_bytes() {
  std::string bytes = "MZ";
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(i % 251);
  return bytes;
}

// The same signed installer, offered as 5.0.0, with real minisign signatures
// whose trusted comments differ.
TEST(SignedVersion, AnInstallerSignedForAnotherVersionIsNotInstalled) {
  UpdateWorld world;
  struct Case {
    const char* comment;
    bool installed;
  };
  const Case cases[] = {
      {"timestamp:1765670400\tfile:Orvex_5.0.0_x64-setup.exe\tversion:5.0.0", true},
      {"orvex test release", true},
      // An old release, signed for what it is, offered as the new one.
      {"timestamp:1765670400\tfile:Orvex_4.11.13_x64-setup.exe\tversion:4.11.13", false},
      {"timestamp:1765670400\tfile:Orvex_5.0.1_x64-setup.exe\tversion:5.0.1", false},
  };
  for (const auto& c : cases) {
    world.clear();
    const std::string signature =
        world.publish_signed("Orvex_x64-setup.exe", installer_bytes(), /*legacy=*/false, c.comment);
    world.publish("latest.json",
                  UpdateWorld::manifest("v5.0.0", world.url("/files/Orvex_x64-setup.exe"), signature));
    world.run_install();

    const auto records = world.records();
    ASSERT_FALSE(records.empty()) << c.comment;
    if (c.installed) {
      EXPECT_EQ(records.back().dump(), R"({"phase":"installing"})") << c.comment;
      EXPECT_EQ(world.opener().launches().size(), 1u) << c.comment;
      EXPECT_EQ(world.exit_codes(), (std::vector<int>{0})) << c.comment;
      continue;
    }
    const std::string named = trusted_comment_versions(c.comment).at(0);
    const std::string message =
        "the signature is for version " + named + ", but the release manifest offers it as 5.0.0";
    EXPECT_EQ(records.back().dump(),
              nlohmann::json({{"phase", "error"}, {"code", "install_failed"}, {"message", message}}).dump())
        << c.comment;
    EXPECT_EQ(world.log_lines(),
              (std::vector<std::string>{"update installing v5.0.0", "update install failed: " + message}))
        << c.comment;
    // Refused before anything reached the disk or was started.
    EXPECT_TRUE(world.temp_files().empty()) << c.comment;
    EXPECT_TRUE(world.opener().launches().empty()) << c.comment;
    EXPECT_TRUE(world.exit_codes().empty()) << c.comment;
  }
}

}  // namespace
}  // namespace orvex::update
