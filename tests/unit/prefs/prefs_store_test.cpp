#include "core/prefs/prefs_store.h"
#include "tests/unit/prefs/prefs_printers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/sim/sim_system.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/prefs/faulty_files.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

class PrefsStoreTest : public ::testing::Test {
 protected:
  PrefsStoreTest() : folders_(env_, dir_.path()) {}

  std::string data_folder() const { return dir_.file("roaming/com.lanterbrook.orvex"); }
  std::string file() const { return data_folder() + "/display.json"; }
  std::string temp_file() const { return data_folder() + "/display.json.tmp"; }

  test::TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_;
  test::FaultyFiles files_;
  PrefsStore store_{folders_, files_};
};

DisplayPrefs sample() {
  DisplayPrefs prefs;
  prefs.fullscreen = true;
  prefs.monitor = R"(\\.\DISPLAY2)";
  prefs.monitor_fingerprint = "2560x720@1";
  prefs.placement = PlacementMode::kScreen;
  prefs.hide_on_rdp = true;
  return prefs;
}

TEST_F(PrefsStoreTest, LivesInTheApplicationsDataFolder) {
  EXPECT_EQ(store_.folder(), data_folder());
  EXPECT_EQ(store_.path(), file());
}

TEST_F(PrefsStoreTest, WithoutAFileEveryLoadGivesTheDefaultsAndWritesNothing) {
  EXPECT_EQ(store_.load(), DisplayPrefs{});
  EXPECT_FALSE(fs::exists(data_folder()));
}

TEST_F(PrefsStoreTest, SaveCreatesTheFolderAndWritesTheExactFormat) {
  ASSERT_TRUE(store_.save(sample()));
  EXPECT_EQ(test::read_file(file()), serialize_display_prefs(sample()));
  EXPECT_FALSE(fs::exists(temp_file()));
  EXPECT_EQ(store_.load(), sample());
  EXPECT_EQ(files_.syncs, 1);
}

TEST_F(PrefsStoreTest, WithoutADataFolderLoadGivesDefaultsAndSaveFails) {
  folders_.set_config_base(std::nullopt);
  EXPECT_EQ(store_.path(), std::nullopt);
  EXPECT_EQ(store_.load(), DisplayPrefs{});
  EXPECT_FALSE(store_.save(sample()));
  EXPECT_EQ(files_.writes, 0);
  const DisplayPrefs written = store_.update_prefs([](DisplayPrefs& p) { p.gpu_pin = false; });
  EXPECT_FALSE(written.gpu_pin);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// Set but empty is no folder: joined with the identifier it would be a path
// relative to whatever folder the shell was started in.
TEST_F(PrefsStoreTest, AnEmptyBaseFolderIsNoDataFolder) {
  folders_.set_config_base(std::string());
  EXPECT_EQ(store_.folder(), std::nullopt);
  EXPECT_EQ(store_.path(), std::nullopt);
  EXPECT_FALSE(store_.save(sample()));
  EXPECT_EQ(files_.writes, 0);
  EXPECT_FALSE(fs::exists("com.lanterbrook.orvex"));
}

// Links planted under the names the save uses: the files they point at keep
// their content, and the settings end up in a real file of their own.
TEST_F(PrefsStoreTest, PlantedLinksAreNeverWrittenThrough) {
  struct Case {
    const char* name;
    bool temp_is_link;
    bool file_is_link;
  };
  const Case cases[] = {
      {"display.json.tmp", true, false},
      {"display.json", false, true},
      {"both", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_folder());
    fs::create_directories(data_folder());
    const std::string victim = dir_.file("victim");
    test::write_file(victim, "precious");
    if (c.temp_is_link) fs::create_symlink(victim, temp_file());
    if (c.file_is_link) fs::create_symlink(victim, file());
    EXPECT_TRUE(store_.save(sample()));
    EXPECT_EQ(test::read_file(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(test::read_file(file()), serialize_display_prefs(sample()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_file())));
  }
}

// A link to a file that does not exist yet: following it would create the
// file wherever the link says.
TEST_F(PrefsStoreTest, ADanglingLinkAsTheTemporaryFileCreatesNothingElsewhere) {
  fs::create_directories(data_folder());
  const std::string target = dir_.file("created-through-the-link");
  fs::create_symlink(target, temp_file());
  EXPECT_TRUE(store_.save(sample()));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(test::read_file(file()), serialize_display_prefs(sample()));
}

TEST_F(PrefsStoreTest, ALeftOverTemporaryFileIsOverwrittenAndReplacesTheFile) {
  test::write_file(file(), serialize_display_prefs(DisplayPrefs{}));
  test::write_file(temp_file(), std::string(5000, 'x'));
  ASSERT_TRUE(store_.save(sample()));
  EXPECT_EQ(test::read_file(file()), serialize_display_prefs(sample()));
  EXPECT_FALSE(fs::exists(temp_file()));
}

TEST_F(PrefsStoreTest, ADirectoryInPlaceOfTheFileLoadsAsDefaultsAndIsNotReplaced) {
  fs::create_directories(file());
  EXPECT_EQ(store_.load(), DisplayPrefs{});
  EXPECT_FALSE(store_.save(sample()));
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_FALSE(fs::exists(temp_file()));
}

// A named pipe where the file should be: opening it to read would wait for a
// writer that never comes, and start-up would hang on its first load.
TEST_F(PrefsStoreTest, ANamedPipeInPlaceOfTheFileLoadsAsDefaultsWithoutWaiting) {
  fs::create_directories(data_folder());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto loading = std::async(std::launch::async, [this] { return store_.load(); });
  if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Release the blocked reader so that the test ends rather than hangs.
    ::close(::open(file().c_str(), O_WRONLY | O_NONBLOCK));
    ADD_FAILURE() << "loading waited for a writer on the pipe";
  }
  EXPECT_EQ(loading.get(), DisplayPrefs{});
  ASSERT_TRUE(store_.save(sample()));
  EXPECT_EQ(store_.load(), sample());
}

TEST_F(PrefsStoreTest, AnUnreadableFileLoadsAsDefaults) {
  test::write_file(file(), serialize_display_prefs(sample()));
  ASSERT_EQ(store_.load(), sample());
  files_.fail_read = true;
  EXPECT_EQ(store_.load(), DisplayPrefs{});
}

TEST_F(PrefsStoreTest, OnlyFilesUpToOneMebibyteAreRead) {
  const std::string record = R"({"fullscreen": true})";
  struct Case {
    std::size_t padding;
    bool loads;
  };
  const std::vector<Case> cases = {{0, true},
                                   {kDisplayPrefsMaxBytes - record.size(), true},
                                   {kDisplayPrefsMaxBytes - record.size() + 1, false},
                                   {8 * kDisplayPrefsMaxBytes, false}};
  for (const auto& c : cases) {
    test::write_file(file(), record + std::string(c.padding, ' '));
    EXPECT_EQ(store_.load().fullscreen, c.loads) << "padding " << c.padding;
  }
}

TEST_F(PrefsStoreTest, AnInvalidFileIsNeitherLoggedNorRewrittenByLoading) {
  const std::string broken = R"({"fullscreen": true, "cursor_guard": "false"})";
  test::write_file(file(), broken);
  EXPECT_EQ(store_.load(), DisplayPrefs{});
  EXPECT_EQ(test::read_file(file()), broken);
}

// A failing step keeps the previous file and leaves no temporary file.
TEST_F(PrefsStoreTest, SaveFailuresKeepThePreviousFile) {
  struct Case {
    const char* name;
    std::atomic<bool> test::FaultyFiles::*fault;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"write", &test::FaultyFiles::fail_write, false},
      {"rename", &test::FaultyFiles::fail_rename, false},
      {"create folder", &test::FaultyFiles::fail_create_directories, true},  // the folder exists already
      {"folder sync", &test::FaultyFiles::fail_sync, true},                  // the new file is in place
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string previous = serialize_display_prefs(DisplayPrefs{});
    test::write_file(file(), previous);
    (files_.*c.fault) = true;
    EXPECT_EQ(store_.save(sample()), c.saved);
    (files_.*c.fault) = false;
    EXPECT_EQ(test::read_file(file()), c.saved ? serialize_display_prefs(sample()) : previous);
    EXPECT_FALSE(fs::exists(temp_file()));
  }
}

TEST_F(PrefsStoreTest, AMissingFolderThatCannotBeCreatedFailsTheSave) {
  files_.fail_create_directories = true;
  EXPECT_FALSE(store_.save(sample()));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PrefsStoreTest, UpdateReturnsTheChangedRecordEvenWhenTheSaveFails) {
  test::write_file(file(), serialize_display_prefs(sample()));
  files_.fail_rename = true;
  const DisplayPrefs written = store_.update_prefs([](DisplayPrefs& p) { p.cursor_guard = false; });
  DisplayPrefs expected = sample();
  expected.cursor_guard = false;
  EXPECT_EQ(written, expected);
  EXPECT_EQ(store_.load(), sample());
}

TEST_F(PrefsStoreTest, ChangingOneFieldKeepsTheOthersAsTheyWereInTheFile) {
  // Absent keys come back with their defaults; unknown keys are not kept.
  test::write_file(file(), R"({"theme": "dark", "fullscreen": true, "monitor": "fp:2560x720@1+0,0",)"
                           R"( "focus_guard": false})");
  const DisplayPrefs written = store_.update_prefs([](DisplayPrefs& p) { p.swipe_home = false; });
  DisplayPrefs expected;
  expected.fullscreen = true;
  expected.monitor = "fp:2560x720@1+0,0";
  expected.focus_guard = false;
  expected.swipe_home = false;
  EXPECT_EQ(written, expected);
  EXPECT_EQ(test::read_file(file()), serialize_display_prefs(expected));
}

TEST_F(PrefsStoreTest, ConditionalUpdateSavesOnlyWhenTheChangeSaysSo) {
  test::write_file(file(), serialize_display_prefs(sample()));
  const auto declined = store_.update_prefs_if([](DisplayPrefs& p) {
    p.monitor = "changed but not wanted";
    return false;
  });
  EXPECT_EQ(declined, std::nullopt);
  EXPECT_EQ(files_.writes, 0);
  EXPECT_EQ(store_.load(), sample());

  // The re-pointing case: only while the file still names the old screen.
  const auto repoint = [](DisplayPrefs& p) {
    if (p.placement != PlacementMode::kScreen || p.monitor != R"(\\.\DISPLAY2)") return false;
    p.monitor = R"(\\.\DISPLAY3)";
    return true;
  };
  const auto accepted = store_.update_prefs_if(repoint);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->monitor, R"(\\.\DISPLAY3)");
  EXPECT_EQ(store_.load(), *accepted);
  EXPECT_EQ(store_.update_prefs_if(repoint), std::nullopt);
  EXPECT_EQ(files_.writes, 1);
}

}  // namespace
}  // namespace orvex
