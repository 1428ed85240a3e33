/*
 * Tests of the check that ties a minisign signature's trusted comment to the release it is offered
 * as. trusted_comment_versions extracts the version: fields of a comment, and download_file_name
 * takes the file name from a download address. signed_release_mismatch combines them with the
 * manifest's version and returns either a refusal text or no value. The last test runs whole
 * installs through UpdateWorld with real signatures, so a refusal must end the run before anything
 * is written or started.
 */
#include <gtest/gtest.h>

#include "core/update/signed_version.h"
#include "tests/unit/update/update_world.h"

namespace orvex::update {
namespace {

using test::UpdateWorld;

// Fields are split on tabs or spaces, and only a field that itself begins with version: counts. So
// file:version:4.12.0 and subversion:1.0.0 give nothing. Repeated fields are all returned in
// order, and an empty value is kept as an empty string.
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

// The name is the last path segment with query and fragment dropped and percent escapes decoded,
// so %20 becomes a space. A trailing slash, a bare host, or text that is not a URL yields no name.
TEST(SignedVersion, FileNameOfADownloadAddress) {
  struct Case {
    const char* url;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"https://releases.example.org/orvex/Orvex_4.12.0_x64-setup.exe", "Orvex_4.12.0_x64-setup.exe"},
      {"https://releases.example.org/Orvex_4.12.0_x64-setup.exe?token=1#top", "Orvex_4.12.0_x64-setup.exe"},
      {"https://releases.example.org/a/Orvex%204.12.0.exe", "Orvex 4.12.0.exe"},
      {"https://releases.example.org/orvex/", std::nullopt},
      {"https://releases.example.org", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.url), c.name) << c.url;
}

// Only a comment that names the manifest's version and the download's file,
// and nothing else, lets a download through; a comment that is silent on
// either fails closed.
TEST(SignedVersion, OnlyTheManifestsVersionAndFileAreAccepted) {
  // Each row is checked against this one address, whose file name is Orvex_4.12.0_x64-setup.exe.
  const std::string url = "https://releases.example.org/orvex/Orvex_4.12.0_x64-setup.exe";
  struct Case {
    const char* comment;
    const char* manifest_version;
    std::optional<std::string> refusal;
  };
  // Refusal precedence as the rows show it: a missing version beats a missing file ("orvex test
  // release"), and an invalid version beats a missing file ("version:"). When a field repeats, a
  // later field that disagrees is refused even if an earlier one agreed. File names compare
  // case-sensitively, and build metadata like +build.2 counts as a different version.
  const Case cases[] = {
      {"timestamp:1\tfile:Orvex_4.12.0_x64-setup.exe\tversion:4.12.0", "4.12.0", std::nullopt},
      {"file:Orvex_4.12.0_x64-setup.exe version:v4.12.0", "v4.12.0", std::nullopt},
      {"file:Orvex_4.12.0_x64-setup.exe version:4.12.0-rc.1", "4.12.0-rc.1", std::nullopt},
      // Silent on the version: minisign's own default comment, a hand-signed
      // file, a release from before the field.
      {"orvex test release", "4.12.0",
       "the signature's trusted comment names no version, so it cannot vouch for version 4.12.0"},
      {"timestamp:1765670400\tfile:Orvex_4.12.0_x64-setup.exe", "4.12.0",
       "the signature's trusted comment names no version, so it cannot vouch for version 4.12.0"},
      {"file:version:4.12.0", "4.12.0",
       "the signature's trusted comment names no version, so it cannot vouch for version 4.12.0"},
      // Silent on the file, or naming another one.
      {"version:4.12.0", "4.12.0",
       "the signature's trusted comment names no file, so it cannot vouch for Orvex_4.12.0_x64-setup.exe"},
      {"file:orvex-tools.exe\tversion:4.12.0", "4.12.0",
       "the signature is for the file orvex-tools.exe, but the release manifest offers "
       "Orvex_4.12.0_x64-setup.exe"},
      {"file:Orvex_4.12.0_x64-setup.exe file:x.exe version:4.12.0", "4.12.0",
       "the signature is for the file x.exe, but the release manifest offers Orvex_4.12.0_x64-setup.exe"},
      {"file:ORVEX_4.12.0_X64-SETUP.EXE version:4.12.0", "4.12.0",
       "the signature is for the file ORVEX_4.12.0_X64-SETUP.EXE, but the release manifest offers "
       "Orvex_4.12.0_x64-setup.exe"},
      // Another version.
      {"file:Orvex_4.12.0_x64-setup.exe\tversion:4.11.13", "4.12.0",
       "the signature is for version 4.11.13, but the release manifest offers it as 4.12.0"},
      {"file:Orvex_4.12.0_x64-setup.exe version:4.12.0-rc.1", "4.12.0",
       "the signature is for version 4.12.0-rc.1, but the release manifest offers it as 4.12.0"},
      {"file:Orvex_4.12.0_x64-setup.exe version:4.12.0+build.2", "4.12.0",
       "the signature is for version 4.12.0+build.2, but the release manifest offers it as 4.12.0"},
      {"file:Orvex_4.12.0_x64-setup.exe version:4.12.0 version:4.11.13", "4.12.0",
       "the signature is for version 4.11.13, but the release manifest offers it as 4.12.0"},
      {"version:", "4.12.0", "the signature's trusted comment names ``, which is not a version"},
      {"version:latest", "4.12.0", "the signature's trusted comment names `latest`, which is not a version"},
  };
  for (const auto& c : cases) {
    // An expected std::nullopt means the comment, version and file all agree and nothing is
    // refused.
    EXPECT_EQ(signed_release_mismatch(c.comment, c.manifest_version, url), c.refusal) << c.comment;
  }
  // The comment's file x.exe also differs from anything, yet the refusal is about the address,
  // because an address with no file name is reported before any file comparison.
  EXPECT_EQ(signed_release_mismatch("file:x.exe version:4.12.0", "4.12.0", "https://releases.example.org/"),
            "the download address https://releases.example.org/ names no file");
}

// 100002 bytes: MZ followed by 100000 bytes cycling through 0 to 250. The accepted row installs
// this body, so it passes whatever format check the run applies.
std::string installer_bytes() {
  std::string bytes = "MZ";
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(i % 251);
  return bytes;
}

// The same signed installer, offered as 5.0.0 at .../Orvex_x64-setup.exe,
// with real minisign signatures whose trusted comments differ: a release
// host can offer any file the key ever signed, under any version.
TEST(SignedVersion, AnInstallerSignedForAnotherReleaseIsNotInstalled) {
  UpdateWorld world;
  struct Case {
    const char* comment;
    std::optional<std::string> refusal;
  };
  // Every row signs the same bytes under a different comment and offers them as v5.0.0. The
  // manifest's leading v is stripped before the comparison, so a comment naming 5.0.0 matches.
  const Case cases[] = {
      {"timestamp:1765670400\tfile:Orvex_x64-setup.exe\tversion:5.0.0", std::nullopt},
      // An old release, signed for what it is, offered as the new one.
      {"timestamp:1765670400\tfile:Orvex_x64-setup.exe\tversion:4.11.13",
       "the signature is for version 4.11.13, but the release manifest offers it as 5.0.0"},
      {"timestamp:1765670400\tfile:Orvex_x64-setup.exe\tversion:5.0.1",
       "the signature is for version 5.0.1, but the release manifest offers it as 5.0.0"},
      // Files that never said which version they are.
      {"orvex test release",
       "the signature's trusted comment names no version, so it cannot vouch for version 5.0.0"},
      {"timestamp:1765670400\tfile:Orvex_x64-setup.exe",
       "the signature's trusted comment names no version, so it cannot vouch for version 5.0.0"},
      // Another file the key signed for this very version.
      {"timestamp:1765670400\tfile:orvex-repair-tool.exe\tversion:5.0.0",
       "the signature is for the file orvex-repair-tool.exe, but the release manifest offers "
       "Orvex_x64-setup.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    // Clears the previous row's records, logs, files and launches so each row's checks see only
    // its own run.
    world.clear();
    const std::string signature =
        world.publish_signed("Orvex_x64-setup.exe", installer_bytes(), /*legacy=*/false, c.comment);
    world.publish("latest.json",
                  UpdateWorld::manifest("v5.0.0", world.url("/files/Orvex_x64-setup.exe"), signature));
    world.run_install();

    const auto records = world.records();
    ASSERT_FALSE(records.empty());
    if (!c.refusal) {
      // An accepted row ends in the install step: the installer is launched once and the shell
      // exits with code 0.
      EXPECT_EQ(records.back().dump(), R"({"phase":"installing"})");
      EXPECT_EQ(world.opener().launches().size(), 1u);
      EXPECT_EQ(world.exit_codes(), (std::vector<int>{0}));
      continue;
    }
    EXPECT_EQ(
        records.back().dump(),
        nlohmann::json({{"phase", "error"}, {"code", "install_failed"}, {"message", *c.refusal}}).dump());
    // The install line is logged before the signature check, so a refusal always leaves exactly
    // these two lines.
    EXPECT_EQ(world.log_lines(),
              (std::vector<std::string>{"update installing v5.0.0", "update install failed: " + *c.refusal}));
    // Refused before anything reached the disk or was started.
    EXPECT_TRUE(world.temp_files().empty());
    EXPECT_TRUE(world.opener().launches().empty());
    EXPECT_TRUE(world.exit_codes().empty());
  }
}

}  // namespace
}  // namespace orvex::update
