// The POSIX files adapter's holding, listing and folder removal against a
// real file system, with the links an attacker would plant.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "tests/support/files_printing.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/temp_dir.h"

namespace orvex::posix {
namespace {

namespace fs = std::filesystem;

// Holding: the very file written stays open, read-only, with the bytes
// given; letting go closes it. A link planted at the name is taken away,
// never written through.
TEST(PosixFiles, AWrittenFileIsHeldReadOnlyUntilLetGo) {
  test::TempDir dir;
  PosixFiles files;
  const std::string victim = dir.file("victim.txt");
  test::write_file(victim, "the user's file");
  const std::string path = dir.file("setup.exe");
  fs::create_symlink(victim, path);
  const std::string bytes = "MZ" + std::string(200000, 'x');

  auto held = files.write_and_hold(path, bytes);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(test::read_file(victim), "the user's file");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(test::read_file(path), bytes);
  EXPECT_EQ(test::descriptors_open_on(path), 1);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read);
  held.reset();
  EXPECT_EQ(test::descriptors_open_on(path), 0);
  EXPECT_EQ(test::read_file(path), bytes);

  // Nothing is held when the file cannot be made.
  EXPECT_EQ(files.write_and_hold(dir.file("missing/setup.exe"), bytes), nullptr);
  // An empty file can be held too.
  auto empty = files.write_and_hold(dir.file("empty.exe"), "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(test::read_file(dir.file("empty.exe")), "");
}

std::vector<FolderEntry> sorted(std::vector<FolderEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

TEST(PosixFiles, ListsEachEntryAsItselfWithoutFollowingLinks) {
  test::TempDir dir;
  PosixFiles files;
  const std::string folder = dir.file("listed");
  fs::create_directories(folder + "/sub");
  test::write_file(folder + "/file.txt", "x");
  fs::create_directory_symlink(dir.path(), folder + "/link-to-folder");
  fs::create_symlink(folder + "/file.txt", folder + "/link-to-file");
  fs::create_symlink(dir.file("nowhere"), folder + "/dangling");
  ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);

  const auto entries = files.list_folder(folder);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(sorted(*entries), (std::vector<FolderEntry>{
                                  {"dangling", EntryKind::kLink},
                                  {"file.txt", EntryKind::kFile},
                                  {"link-to-file", EntryKind::kLink},
                                  {"link-to-folder", EntryKind::kLink},
                                  {"pipe", EntryKind::kOther},
                                  {"sub", EntryKind::kFolder},
                              }));
  EXPECT_EQ(files.list_folder(folder + "/sub"), std::vector<FolderEntry>{});
  EXPECT_FALSE(files.list_folder(dir.file("missing")).has_value());
  EXPECT_FALSE(files.list_folder(folder + "/file.txt").has_value());
}

// Each case is a folder (or what stands at its name) and what removing it
// must leave. The user's files lie outside, where links point.
TEST(PosixFiles, RemovesOnlyFoldersOfFilesAndNeverFollowsALink) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& victim)> make;
    FolderRemoval result;
    bool path_stays;
  };
  const std::vector<Case> cases = {
      {"files",
       [](const std::string& path, const std::string&) {
         fs::create_directories(path);
         test::write_file(path + "/setup.exe", "MZ");
         test::write_file(path + "/other.msi", "x");
       },
       FolderRemoval::kRemoved, false},
      {"an empty folder", [](const std::string& path, const std::string&) { fs::create_directories(path); },
       FolderRemoval::kRemoved, false},
      {"a read-only installer",
       [](const std::string& path, const std::string&) {
         fs::create_directories(path);
         test::write_file(path + "/setup.exe", "MZ");
         fs::permissions(path + "/setup.exe", fs::perms::owner_read);
       },
       FolderRemoval::kRemoved, false},
      {"a link to the user's folder",
       [](const std::string& path, const std::string& victim) { fs::create_directory_symlink(victim, path); },
       FolderRemoval::kNotAFolder, true},
      {"a link to the user's file",
       [](const std::string& path, const std::string& victim) {
         fs::create_symlink(victim + "/letter.txt", path);
       },
       FolderRemoval::kNotAFolder, true},
      {"a file", [](const std::string& path, const std::string&) { test::write_file(path, "x"); },
       FolderRemoval::kNotAFolder, true},
      {"nothing", [](const std::string&, const std::string&) {}, FolderRemoval::kNotAFolder, false},
      {"a subfolder",
       [](const std::string& path, const std::string&) {
         fs::create_directories(path + "/sub");
         test::write_file(path + "/setup.exe", "MZ");
       },
       FolderRemoval::kHoldsOtherEntries, true},
      {"a link to the user's file inside",
       [](const std::string& path, const std::string& victim) {
         fs::create_directories(path);
         test::write_file(path + "/a.exe", "MZ");
         fs::create_symlink(victim + "/letter.txt", path + "/setup.exe");
       },
       FolderRemoval::kHoldsOtherEntries, true},
      {"a link to the user's folder inside",
       [](const std::string& path, const std::string& victim) {
         fs::create_directories(path);
         fs::create_directory_symlink(victim, path + "/setup");
       },
       FolderRemoval::kHoldsOtherEntries, true},
      {"a pipe inside",
       [](const std::string& path, const std::string&) {
         fs::create_directories(path);
         ASSERT_EQ(::mkfifo((path + "/pipe").c_str(), 0600), 0);
       },
       FolderRemoval::kHoldsOtherEntries, true},
  };
  PosixFiles files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string victim = dir.file("documents");
    // Files only: a removal that followed a link would take them.
    fs::create_directories(victim);
    test::write_file(victim + "/letter.txt", "the user's letter");
    test::write_file(victim + "/photo.txt", "the user's photo");
    const std::string path = dir.file("orvex-update-0123456789abcdef0123456789abcdef");
    c.make(path, victim);
    std::vector<std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) before.push_back(entry.path());
    std::sort(before.begin(), before.end());

    const auto outcome = files.remove_folder_of_files(path);
    EXPECT_EQ(outcome.result, c.result) << outcome.error;
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), c.path_stays);
    EXPECT_EQ(test::read_file(victim + "/letter.txt"), "the user's letter");
    EXPECT_EQ(test::read_file(victim + "/photo.txt"), "the user's photo");
    if (c.path_stays) {
      // Whatever was refused is left exactly as it was.
      std::vector<std::string> after;
      for (const auto& entry : fs::recursive_directory_iterator(dir.path())) after.push_back(entry.path());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before);
    }
  }
}

// A folder whose files cannot be removed stays, with what is left in it,
// and the outcome names the file. (Root may remove anything, so this runs
// only for other users.)
TEST(PosixFiles, AFolderWhoseFilesCannotGoStaysAndSaysWhy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
  test::TempDir dir;
  PosixFiles files;
  const std::string path = dir.file("orvex-update-0123456789abcdef0123456789abcdef");
  fs::create_directories(path);
  test::write_file(path + "/setup.exe", "MZ");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
  const auto outcome = files.remove_folder_of_files(path);
  fs::permissions(path, fs::perms::owner_all);
  EXPECT_EQ(outcome.result, FolderRemoval::kFailed);
  EXPECT_EQ(outcome.error.rfind(path + "/setup.exe: ", 0), 0u) << outcome.error;
  EXPECT_EQ(test::read_file(path + "/setup.exe"), "MZ");
}

}  // namespace
}  // namespace orvex::posix
