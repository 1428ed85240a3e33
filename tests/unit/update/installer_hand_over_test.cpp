#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/update/installer_hand_over.h"
#include "core/update/zip_archive.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_system.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/update/update_test_tools.h"

namespace orvex::update {
namespace {

constexpr std::uint64_t kLimit = 64 * 1024 * 1024;
const std::string kMsiMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

std::string exe_bytes(const std::string& tag) {
  return "MZ" + std::string(5000, 'x') + tag;
}
std::string msi_bytes(const std::string& tag) {
  return kMsiMagic + std::string(5000, 'y') + tag;
}

TEST(ZipArchive, ReadsWhatTheZipToolWrites) {
  test::TempDir dir;
  for (const bool deflate : {false, true}) {
    const std::string archive =
        test::make_zip(dir.path(), {{"readme.txt", "hello"}, {"sub/setup.exe", exe_bytes("1")}}, deflate);
    const auto listing = list_zip_entries(archive);
    ASSERT_TRUE(listing.entries) << listing.error;
    ASSERT_EQ(listing.entries->size(), 2u);
    EXPECT_EQ((*listing.entries)[1].name, "sub/setup.exe");
    EXPECT_EQ((*listing.entries)[1].method, deflate ? 8 : 0);
    const auto extracted = extract_zip_entry(archive, (*listing.entries)[1], kLimit);
    ASSERT_TRUE(extracted.bytes) << extracted.error;
    EXPECT_EQ(*extracted.bytes, exe_bytes("1"));
  }
}

TEST(ZipArchive, RefusesDamagedArchives) {
  test::TempDir dir;
  const std::string archive = test::make_zip(dir.path(), {{"setup.exe", exe_bytes("1")}}, true);
  const auto entry = list_zip_entries(archive).entries.value().at(0);
  // A byte in the middle of the compressed data.
  const auto u16 = [&archive](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(archive[at]) |
                                    (static_cast<unsigned char>(archive[at + 1]) << 8));
  };
  const std::size_t data_start = 30 + u16(26) + u16(28);
  std::string corrupted = archive;
  corrupted[data_start + entry.compressed_size / 2] ^= 0x55;
  std::string wrong_crc = archive;
  const std::size_t central = wrong_crc.find(std::string("PK\x01\x02", 4));
  wrong_crc[central + 16] ^= 0x01;

  EXPECT_FALSE(list_zip_entries(archive.substr(0, archive.size() - 5)).entries);
  EXPECT_FALSE(list_zip_entries("PK").entries);
  EXPECT_FALSE(extract_zip_entry(corrupted, entry, kLimit).bytes);
  const auto crc_entry = list_zip_entries(wrong_crc).entries.value().at(0);
  const auto crc_result = extract_zip_entry(wrong_crc, crc_entry, kLimit);
  EXPECT_FALSE(crc_result.bytes);
  EXPECT_NE(crc_result.error.find("CRC-32"), std::string::npos) << crc_result.error;
  // Larger than the limit is refused before anything is inflated.
  EXPECT_NE(extract_zip_entry(archive, entry, 100).error.find("size limit"), std::string::npos);
  // An entry that claims to be smaller than it inflates to is refused.
  ZipEntry short_entry = entry;
  short_entry.uncompressed_size -= 1;
  EXPECT_FALSE(extract_zip_entry(archive, short_entry, kLimit).bytes);
  ZipEntry outside = entry;
  outside.local_header_offset = archive.size();
  EXPECT_FALSE(extract_zip_entry(archive, outside, kLimit).bytes);
}

// The end record may be followed by a comment of up to 65,535 bytes; the
// longest one must still leave the archive readable.
TEST(ZipArchive, ReadsArchivesWithTheLongestComment) {
  test::TempDir dir;
  const std::string archive = test::make_zip(dir.path(), {{"setup.exe", exe_bytes("1")}}, true);
  ASSERT_EQ(archive.substr(archive.size() - 22, 4), std::string("PK\x05\x06", 4));
  ASSERT_EQ(archive.substr(archive.size() - 2), std::string(2, '\0'));  // no comment yet
  for (const std::size_t length : {std::size_t{1}, std::size_t{65534}, std::size_t{65535}}) {
    SCOPED_TRACE(length);
    std::string commented = archive;
    commented[commented.size() - 2] = static_cast<char>(length & 0xFF);
    commented[commented.size() - 1] = static_cast<char>(length >> 8);
    commented += std::string(length, 'c');
    const auto listing = list_zip_entries(commented);
    ASSERT_TRUE(listing.entries) << listing.error;
    const auto extracted = extract_zip_entry(commented, listing.entries->at(0), kLimit);
    EXPECT_EQ(extracted.bytes, exe_bytes("1"));
  }
}

TEST(InstallerKind, PlainEntryNames) {
  struct Case {
    const char* entry;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"setup.exe", "setup.exe"},     {"dist/Orvex 5.0 Setup.exe", "Orvex 5.0 Setup.exe"},
      {"../../evil.exe", "evil.exe"}, {"..\\..\\evil.exe", "evil.exe"},
      {"/etc/evil.exe", "evil.exe"},  {"C:\\Windows\\evil.exe", "evil.exe"},
      {"C:evil.exe", std::nullopt},   {"setup.exe:stream", std::nullopt},
      {"dir/", std::nullopt},         {"..", std::nullopt},
      {"a/.", std::nullopt},          {"bad\x01name.exe", std::nullopt},
      {"what?.exe", std::nullopt},
  };
  for (const auto& [entry, name] : cases) EXPECT_EQ(plain_entry_name(entry), name) << entry;
}

TEST(InstallerKind, IdentifiedByFirstBytes) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<InstallerKind> kind;
    std::string file_name;
    std::string content;  // of an extracted entry
  };
  const std::vector<Case> cases = {
      {"executable", exe_bytes("a"), InstallerKind::kNsis, "orvex-installer.exe", ""},
      {"msi", msi_bytes("b"), InstallerKind::kMsi, "orvex-installer.msi", ""},
      {"zip with exe",
       test::make_zip(dir.path(), {{"notes.txt", "n"}, {"Orvex_5.0.0_x64-setup.EXE", exe_bytes("c")}}, true),
       InstallerKind::kNsis, "Orvex_5.0.0_x64-setup.EXE", exe_bytes("c")},
      {"zip with msi", test::make_zip(dir.path(), {{"Orvex.msi", msi_bytes("d")}}, false),
       InstallerKind::kMsi, "Orvex.msi", msi_bytes("d")},
      {"zip skips an exe that is not one",
       test::make_zip(dir.path(), {{"a.exe", "text"}, {"b.msi", msi_bytes("e")}}, true), InstallerKind::kMsi,
       "b.msi", msi_bytes("e")},
      {"zip with only text", test::make_zip(dir.path(), {{"readme.txt", "MZ"}}, true), std::nullopt, "", ""},
      {"text", "hello world", std::nullopt, "", ""},
      {"empty", "", std::nullopt, "", ""},
      {"half an MSI signature", kMsiMagic.substr(0, 4) + "xxxx", std::nullopt, "", ""},
      {"lower-case mz", "mz" + std::string(100, 'x'), std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    const auto choice = identify_installer(c.bytes, kLimit);
    if (!c.kind) {
      EXPECT_FALSE(choice.file) << c.name;
      EXPECT_EQ(choice.error, "invalid updater binary format") << c.name;
      continue;
    }
    ASSERT_TRUE(choice.file) << c.name << ": " << choice.error;
    EXPECT_EQ(choice.file->kind, *c.kind) << c.name;
    EXPECT_EQ(choice.file->file_name, c.file_name) << c.name;
    EXPECT_EQ(choice.file->extracted.value_or(""), c.content) << c.name;
  }
}

// Whatever else the shell was started with, only the arguments it
// understands reach the installer: NSIS reads "/S", "/NCRC" and " /D=" anywhere
// on its line, and msiexec reads PROPERTY=value and a quote that closes
// LAUNCHAPPARGS.
TEST(InstallerKind, LaunchArguments) {
  struct Case {
    const char* name;
    std::vector<std::string> shell_arguments;
    bool autostart;
  };
  const Case cases[] = {
      {"a sign-in start", {"--autostart"}, true},
      {"a start by hand", {}, false},
      {"free text beside it", {"--autostart", "extra arg"}, true},
      {"an install folder of the caller's choosing", {"--autostart", "/D=C:\\Users\\Public\\x"}, true},
      {"NSIS switches", {"/S", "/NCRC", "--autostart", "/D=C:\\x y"}, true},
      {"msiexec properties", {"\" INSTALLDIR=C:\\Users\\Public\\x \"", "TARGETDIR=C:\\x"}, false},
      {"look-alikes", {"--autostart=1", "--AUTOSTART", " --autostart"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> forwarded =
        c.autostart ? std::vector<std::string>{"--autostart"} : std::vector<std::string>{};
    std::vector<std::string> nsis = {"/P", "/R", "/UPDATE", "/ARGS"};
    nsis.insert(nsis.end(), forwarded.begin(), forwarded.end());
    EXPECT_EQ(installer_launch_command(InstallerKind::kNsis, "C:\\T\\x\\setup.exe", c.shell_arguments,
                                       "C:\\Windows"),
              (LaunchCommand{"C:\\T\\x\\setup.exe", nsis}));
    EXPECT_EQ(
        installer_launch_command(InstallerKind::kMsi, "C:\\T\\x\\o.msi", c.shell_arguments, "C:\\Windows"),
        (LaunchCommand{"C:\\Windows\\System32\\msiexec.exe",
                       {"/i", "C:\\T\\x\\o.msi", "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
                        c.autostart ? "LAUNCHAPPARGS=\"--autostart\"" : "LAUNCHAPPARGS=\"\""}}));
  }
  EXPECT_EQ(installer_launch_command(InstallerKind::kMsi, "o.msi", {}, std::nullopt),
            (LaunchCommand{
                "msiexec.exe",
                {"/i", "o.msi", "/passive", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}}));
}

class HandOverTest : public testing::Test {
 protected:
  HandOverTest() : folders_(env_, dir_.path()) {}

  InstallOutcome install(const std::string& bytes) {
    InstallerHandOver hand_over(
        files_, folders_, env_, opener_, {"--autostart"}, [this](int code) { exit_codes_.push_back(code); },
        kLimit);
    return hand_over.install(bytes);
  }

  test::TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_;
  posix::PosixFiles files_;
  test::RecordingOpener opener_;
  std::vector<int> exit_codes_;
};

TEST_F(HandOverTest, ZipEntriesNeverLeaveTheFreshFolder) {
  const std::vector<std::pair<std::string, std::string>> traversals = {
      {"aaaaa/evil.exe", "../../evil.exe"},
      {"aaaaa/evil.exe", "..\\..\\evil.exe"},
      {"aaaaaaa/evil.exe", "/tmp/../evil.exe"},
      {"zzzzzzzzzz", "C:evil.exe"},
  };
  for (const auto& [stored, hostile] : traversals) {
    SCOPED_TRACE(hostile);
    test::TempDir work;
    std::string archive = test::make_zip(work.path(), {{stored, exe_bytes(hostile)}}, true);
    archive = test::rename_zip_entry(archive, stored, hostile);
    std::filesystem::remove_all(dir_.path() + "/temp");
    const std::size_t launches_before = opener_.launches().size();
    ASSERT_EQ(install(archive).status, InstallStatus::kHandedOver);

    // Exactly one file was written, directly inside one fresh folder of the
    // temporary folder, and it is the one started.
    const auto written = test::files_below(dir_.path());
    ASSERT_EQ(written.size(), 1u);
    const std::filesystem::path relative(written[0]);
    EXPECT_EQ(relative.parent_path().parent_path(), "temp");
    EXPECT_EQ(relative.parent_path().filename().string().rfind("orvex-update-", 0), 0u);
    EXPECT_EQ(relative.filename(), hostile == std::string("C:evil.exe") ? "orvex-installer.exe" : "evil.exe");
    EXPECT_EQ(test::read_file(dir_.path() + "/" + written[0]), exe_bytes(hostile));
    ASSERT_EQ(opener_.launches().size(), launches_before + 1);
    EXPECT_EQ(opener_.launches().back().program, dir_.path() + "/" + written[0]);
  }
}

// Until the installer runs, nobody else may add files beside it or change
// it: its folder is the user's alone, whatever the umask.
TEST_F(HandOverTest, TheInstallersFolderIsPrivate) {
  const mode_t umask_before = ::umask(0);
  const auto outcome = install(exe_bytes("1"));
  ::umask(umask_before);
  ASSERT_EQ(outcome.status, InstallStatus::kHandedOver);
  const auto written = test::files_below(dir_.path() + "/temp");
  ASSERT_EQ(written.size(), 1u);
  struct stat folder {};
  const std::string folder_path =
      dir_.path() + "/temp/" + std::filesystem::path(written[0]).parent_path().string();
  ASSERT_EQ(::stat(folder_path.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

TEST_F(HandOverTest, EachInstallGetsItsOwnFolder) {
  ASSERT_EQ(install(exe_bytes("1")).status, InstallStatus::kHandedOver);
  ASSERT_EQ(install(exe_bytes("2")).status, InstallStatus::kHandedOver);
  const auto written = test::files_below(dir_.path() + "/temp");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_NE(std::filesystem::path(written[0]).parent_path(), std::filesystem::path(written[1]).parent_path());
  EXPECT_EQ(exit_codes_, (std::vector<int>{0, 0}));
}

TEST_F(HandOverTest, MsiGoesThroughMsiexecUnderSystemRoot) {
  env_.set("SYSTEMROOT", "C:\\Windows");
  ASSERT_EQ(install(msi_bytes("m")).status, InstallStatus::kHandedOver);
  const auto written = test::files_below(dir_.path() + "/temp");
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(opener_.launches().size(), 1u);
  EXPECT_EQ(opener_.launches()[0].program, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(opener_.launches()[0].arguments,
            (std::vector<std::string>{"/i", dir_.path() + "/temp/" + written[0], "/passive", "/promptrestart",
                                      "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"--autostart\""}));
}

TEST_F(HandOverTest, FailuresLeaveTheShellRunning) {
  struct Case {
    const char* name;
    std::string bytes;
    bool launch_result;
    const char* error_start;
  };
  const Case cases[] = {
      {"unknown format", "#!/bin/sh\necho hi\n", true, "invalid updater binary format"},
      {"damaged zip", "PK\x03\x04 not really", true, "the update archive cannot be read"},
      {"installer will not start", exe_bytes("x"), false, "the installer cannot be started"},
  };
  for (const auto& c : cases) {
    opener_.launch_result = c.launch_result;
    const auto outcome = install(c.bytes);
    EXPECT_EQ(outcome.status, InstallStatus::kFailed) << c.name;
    EXPECT_EQ(outcome.error.rfind(c.error_start, 0), 0u) << c.name << ": " << outcome.error;
  }
  EXPECT_TRUE(exit_codes_.empty());
}

// Folders whose temporary folder cannot be told (Windows: a TMP too long
// for GetTempPath2W); everything else is unknown too.
class NoTemporaryFolder final : public Folders {
 public:
  std::optional<std::string> log_base() const override { return std::nullopt; }
  std::optional<std::string> config_base() const override { return std::nullopt; }
  std::string temp() const override { return {}; }
  std::optional<std::string> resources() const override { return std::nullopt; }
  std::optional<std::string> executable() const override { return std::nullopt; }
};

// Without the user's own temporary folder there is nowhere private for the
// installer: nothing is written (a relative "orvex-update-..." would land in
// the working folder) and nothing is started.
TEST(HandOver, WithoutATemporaryFolderNothingIsWrittenOrStarted) {
  const NoTemporaryFolder folders;
  sim::SimEnv env;
  posix::PosixFiles files;
  test::RecordingOpener opener;
  std::vector<int> exit_codes;
  InstallerHandOver hand_over(
      files, folders, env, opener, {"--autostart"}, [&](int code) { exit_codes.push_back(code); }, kLimit);
  const auto outcome = hand_over.install(exe_bytes("x"));
  EXPECT_EQ(outcome.status, InstallStatus::kFailed);
  EXPECT_EQ(outcome.error,
            "the user's temporary folder cannot be told, so the installer has nowhere of its own to go");
  EXPECT_TRUE(opener.launches().empty());
  EXPECT_TRUE(exit_codes.empty());
}

}  // namespace
}  // namespace orvex::update
