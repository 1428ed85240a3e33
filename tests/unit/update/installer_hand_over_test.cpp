#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/update/installer_hand_over.h"
#include "core/update/zip_archive.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_system.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/recording_log.h"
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

  InstallOutcome install(const std::string& bytes) { return install_with(files_, bytes); }
  InstallOutcome install_with(Files& files, const std::string& bytes) {
    InstallerHandOver hand_over(
        files, folders_, env_, opener_, log_, {"--autostart"},
        [this](int code) { exit_codes_.push_back(code); }, kLimit);
    return hand_over.install(bytes);
  }
  std::string temp() const { return folders_.temp(); }

  test::TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_;
  posix::PosixFiles files_;
  test::RecordingOpener opener_;
  test::RecordingLog log_;
  std::vector<int> exit_codes_;
};

const std::string kHex32 = "0123456789abcdef0123456789abcdef";

std::string folder_name(char fill) {
  return "orvex-update-" + std::string(32, fill);
}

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

// A second install makes a folder of its own, and clears the first's, whose
// installer has run by then.
TEST_F(HandOverTest, EachInstallGetsItsOwnFolder) {
  ASSERT_EQ(install(exe_bytes("1")).status, InstallStatus::kHandedOver);
  ASSERT_EQ(install(exe_bytes("2")).status, InstallStatus::kHandedOver);
  ASSERT_EQ(opener_.launches().size(), 2u);
  const std::filesystem::path first(opener_.launches()[0].program);
  const std::filesystem::path second(opener_.launches()[1].program);
  EXPECT_NE(first.parent_path(), second.parent_path());
  EXPECT_TRUE(is_update_folder_name(second.parent_path().filename().string()));
  EXPECT_FALSE(std::filesystem::exists(first.parent_path()));
  EXPECT_EQ(test::read_file(second.string()), exe_bytes("2"));
  EXPECT_EQ(exit_codes_, (std::vector<int>{0, 0}));
  EXPECT_TRUE(log_.lines().empty());
}

TEST(HandOver, UpdateFolderNames) {
  struct Case {
    std::string name;
    bool ours;
  };
  const Case cases[] = {
      {"orvex-update-" + kHex32, true},
      {"orvex-update-" + std::string(32, 'f'), true},
      {"orvex-update-" + kHex32.substr(1), false},               // 31 digits
      {"orvex-update-" + kHex32 + "0", false},                   // 33 digits
      {"orvex-update-0123456789ABCDEF0123456789abcdef", false},  // upper case
      {"orvex-update-" + kHex32.substr(1) + "g", false},
      {"orvex-update-" + kHex32 + ".old", false},
      {"Orvex-update-" + kHex32, false},
      {"orvex-updates" + kHex32, false},
      {"orvex-update-", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_update_folder_name(c.name), c.ours) << c.name;
}

// What earlier updates left in the temporary folder goes before the new
// folder is made; what only looks like it, or holds more than an
// installer, is left as it is, and a link is never followed: a link named
// like an update folder must not lead the clearing into the user's files.
TEST_F(HandOverTest, EarlierUpdateFoldersAreClearedAndNothingElse) {
  // Files only: a clearing that followed a link would take them.
  const std::string victim = dir_.path() + "/documents";
  std::filesystem::create_directories(victim);
  test::write_file(victim + "/letter.txt", "the user's letter");
  test::write_file(victim + "/photo.txt", "the user's photo");
  std::filesystem::create_directories(temp());
  const auto in_temp = [this](const std::string& name) { return temp() + "/" + name; };

  // Left by earlier updates: removed.
  const std::string old_exe = in_temp(folder_name('a'));
  const std::string old_msi = in_temp(folder_name('b'));
  const std::string old_empty = in_temp(folder_name('c'));
  std::filesystem::create_directories(old_exe);
  test::write_file(old_exe + "/orvex-installer.exe", exe_bytes("old"));
  std::filesystem::create_directories(old_msi);
  test::write_file(old_msi + "/Orvex.msi", msi_bytes("old"));
  test::write_file(old_msi + "/Orvex.msi.partial", "x");
  std::filesystem::create_directories(old_empty);
  // Planted links: left, and never followed.
  const std::string link_to_folder = in_temp(folder_name('d'));
  std::filesystem::create_directory_symlink(victim, link_to_folder);
  const std::string link_inside = in_temp(folder_name('e'));
  std::filesystem::create_directories(link_inside);
  std::filesystem::create_symlink(victim + "/letter.txt", link_inside + "/orvex-installer.exe");
  test::write_file(link_inside + "/setup.exe", exe_bytes("beside a link"));
  // More than an installer inside: left whole.
  const std::string with_subfolder = in_temp(folder_name('1'));
  std::filesystem::create_directories(with_subfolder + "/sub");
  test::write_file(with_subfolder + "/orvex-installer.exe", exe_bytes("kept"));
  test::write_file(with_subfolder + "/sub/notes.txt", "kept");
  // Not an update folder's name, or no folder: left.
  const std::vector<std::string> look_alikes = {
      in_temp("orvex-update-" + kHex32.substr(1)),
      in_temp("orvex-update-0123456789ABCDEF0123456789ABCDEF"),
      in_temp("orvex-update-" + kHex32 + "-x"),
      in_temp("orvex-updater"),
  };
  for (const auto& folder : look_alikes) {
    std::filesystem::create_directories(folder);
    test::write_file(folder + "/setup.exe", exe_bytes("look-alike"));
  }
  const std::string file_named_like_one = in_temp(folder_name('2'));
  test::write_file(file_named_like_one, "a file");

  ASSERT_EQ(install(exe_bytes("new")).status, InstallStatus::kHandedOver);

  for (const auto& gone : {old_exe, old_msi, old_empty}) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(gone))) << gone;
  }
  EXPECT_EQ(test::read_file(victim + "/letter.txt"), "the user's letter");
  EXPECT_EQ(test::read_file(victim + "/photo.txt"), "the user's photo");
  EXPECT_TRUE(std::filesystem::is_symlink(link_to_folder));
  EXPECT_TRUE(std::filesystem::is_symlink(link_inside + "/orvex-installer.exe"));
  EXPECT_EQ(test::read_file(link_inside + "/setup.exe"), exe_bytes("beside a link"));
  EXPECT_EQ(test::read_file(with_subfolder + "/orvex-installer.exe"), exe_bytes("kept"));
  EXPECT_EQ(test::read_file(with_subfolder + "/sub/notes.txt"), "kept");
  for (const auto& folder : look_alikes)
    EXPECT_EQ(test::read_file(folder + "/setup.exe"), exe_bytes("look-alike"));
  EXPECT_EQ(test::read_file(file_named_like_one), "a file");

  // The run's own folder survives, with the installer that was started.
  ASSERT_EQ(opener_.launches().size(), 1u);
  const std::filesystem::path started(opener_.launches()[0].program);
  EXPECT_EQ(test::read_file(started.string()), exe_bytes("new"));
  EXPECT_TRUE(is_update_folder_name(started.parent_path().filename().string()));
  EXPECT_EQ(exit_codes_, (std::vector<int>{0}));

  // One line for each thing left.
  auto lines = log_.lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "update a link named like an update folder is left alone: " + link_to_folder,
                       "update an earlier update folder holds more than files and is left: " + with_subfolder,
                       "update an earlier update folder holds more than files and is left: " + link_inside,
                       "update an entry named like an update folder is no folder and is left alone: " +
                           file_named_like_one,
                   }));
}

// Real files whose earlier update folders cannot be cleared: one that stays
// (on Windows, an installer still running from it), or a temporary folder
// that cannot be listed.
class UnclearableFiles final : public posix::PosixFiles {
 public:
  std::string in_use;
  bool listing_fails = false;
  std::optional<std::vector<FolderEntry>> list_folder(const std::string& path) override {
    if (listing_fails) return std::nullopt;
    return PosixFiles::list_folder(path);
  }
  FolderRemovalOutcome remove_folder_of_files(const std::string& path) override {
    if (path == in_use) return {FolderRemoval::kFailed, path + "/orvex-installer.exe: in use"};
    return PosixFiles::remove_folder_of_files(path);
  }
};

TEST_F(HandOverTest, AFolderThatCannotBeClearedStaysAndTheUpdateGoesOn) {
  UnclearableFiles files;
  files.in_use = temp() + "/" + folder_name('a');
  const std::string other = temp() + "/" + folder_name('b');
  for (const auto& folder : {files.in_use, other}) {
    std::filesystem::create_directories(folder);
    test::write_file(folder + "/orvex-installer.exe", exe_bytes("old"));
  }
  ASSERT_EQ(install_with(files, exe_bytes("new")).status, InstallStatus::kHandedOver);
  EXPECT_EQ(test::read_file(files.in_use + "/orvex-installer.exe"), exe_bytes("old"));
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"update an earlier update folder stays until the next update: " +
                                      files.in_use + "/orvex-installer.exe: in use"}));
  EXPECT_EQ(opener_.launches().size(), 1u);

  log_.clear();
  files.listing_fails = true;
  ASSERT_EQ(install_with(files, exe_bytes("newer")).status, InstallStatus::kHandedOver);
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"update earlier update folders cannot be looked for in " + temp()}));
  EXPECT_EQ(test::read_file(opener_.launches().back().program), exe_bytes("newer"));
  EXPECT_EQ(exit_codes_, (std::vector<int>{0, 0}));
}

// From the moment it is written until the installer has been started, the
// verified file is held: open in this process and no longer writable by a
// plain open (POSIX cannot refuse more). After the start it is let go.
TEST_F(HandOverTest, TheInstallerIsHeldUntilItHasBeenStarted) {
  struct Seen {
    int descriptors = 0;
    std::filesystem::perms permissions = std::filesystem::perms::unknown;
    std::string content;
  };
  std::vector<Seen> seen;
  opener_.on_launch = [&seen](const test::RecordingOpener::Launch& launch) {
    const std::string installer = launch.program == "msiexec.exe" ? launch.arguments.at(1) : launch.program;
    seen.push_back(Seen{test::descriptors_open_on(installer),
                        std::filesystem::status(installer).permissions(), test::read_file(installer)});
  };
  for (const bool launches : {true, false}) {
    SCOPED_TRACE(launches ? "started" : "the start fails");
    seen.clear();
    opener_.launch_result = launches;
    for (const auto& bytes : {exe_bytes("x"), msi_bytes("y")}) {
      const auto outcome = install(bytes);
      ASSERT_EQ(outcome.status, launches ? InstallStatus::kHandedOver : InstallStatus::kFailed);
      const auto launch = opener_.launches().back();
      const std::string installer = launch.program == "msiexec.exe" ? launch.arguments.at(1) : launch.program;
      EXPECT_EQ(test::descriptors_open_on(installer), 0);
    }
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [descriptors, permissions, content] : seen) {
      EXPECT_EQ(descriptors, 1);
      EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_read);
    }
    EXPECT_EQ(seen[0].content, exe_bytes("x"));
    EXPECT_EQ(seen[1].content, msi_bytes("y"));
  }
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
  test::RecordingLog log;
  InstallerHandOver hand_over(
      files, folders, env, opener, log, {"--autostart"}, [&](int code) { exit_codes.push_back(code); },
      kLimit);
  const auto outcome = hand_over.install(exe_bytes("x"));
  EXPECT_EQ(outcome.status, InstallStatus::kFailed);
  EXPECT_EQ(outcome.error,
            "the user's temporary folder cannot be told, so the installer has nowhere of its own to go");
  EXPECT_TRUE(opener.launches().empty());
  EXPECT_TRUE(exit_codes.empty());
}

}  // namespace
}  // namespace orvex::update
