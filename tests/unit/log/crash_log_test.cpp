#include "core/log/crash_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "platform/posix/posix_files.h"
#include "platform/sim/sim_system.h"
#include "tests/support/temp_dir.h"

namespace orvex {
namespace {

class CrashLogTest : public ::testing::Test {
 protected:
  CrashLogTest() : folders_(env_, dir_.path()), clock_(sim::filetime_from_utc(2026, 3, 1, 8, 5, 9, 999)) {
    env_.set("APPDATA", dir_.file("appdata"));
  }

  std::string log_path() const { return dir_.file("appdata/com.lanterbrook.orvex/crash.log"); }

  test::TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_;
  posix::PosixFiles files_;
  sim::SimClock clock_;
  CrashLog log_{folders_, files_, clock_};
};

TEST_F(CrashLogTest, WritesOneLineInTheDocumentedFormat) {
  log_.log_line("launched", "windows ");
  log_.log_line("display", "two\nlines");
  EXPECT_EQ(log_.path(), log_path());
  EXPECT_EQ(test::read_file(log_path()),
            "[2026-03-01T08:05:09Z] v4.11.13 launched windows \n"
            "[2026-03-01T08:05:09Z] v4.11.13 display two\nlines\n");
}

TEST_F(CrashLogTest, WithoutTheLogFolderVariableNothingIsWritten) {
  env_.unset("APPDATA");
  EXPECT_EQ(log_.path(), std::nullopt);
  log_.log_line("launched", "windows ");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("appdata")));
}

TEST_F(CrashLogTest, RotatesOnlyAboveSixtyFourKibibytes) {
  std::filesystem::create_directories(std::filesystem::path(log_path()).parent_path());
  // Exactly 65,536 bytes: appended to.
  test::write_file(log_path(), std::string(65536, 'a'));
  log_.log_line("exited", "clean shutdown");
  EXPECT_FALSE(std::filesystem::exists(log_path() + ".1"));
  const auto grown = test::read_file(log_path());
  EXPECT_EQ(grown.size(),
            65536 + std::string("[2026-03-01T08:05:09Z] v4.11.13 exited clean shutdown\n").size());

  // Now above the threshold: the old file becomes crash.log.1, replacing an
  // earlier one, and the new file holds only the new line.
  test::write_file(log_path() + ".1", "older generation");
  log_.log_line("launched", "windows --autostart");
  EXPECT_EQ(test::read_file(log_path() + ".1"), grown);
  EXPECT_EQ(test::read_file(log_path()), "[2026-03-01T08:05:09Z] v4.11.13 launched windows --autostart\n");
}

TEST_F(CrashLogTest, SixtyFiveThousandFiveHundredThirtySevenBytesRotateFirst) {
  test::write_file(log_path(), std::string(65537, 'b'));
  log_.log_line("launched", "windows ");
  EXPECT_EQ(test::read_file(log_path() + ".1"), std::string(65537, 'b'));
  EXPECT_EQ(test::read_file(log_path()), "[2026-03-01T08:05:09Z] v4.11.13 launched windows \n");
}

TEST_F(CrashLogTest, AnUnwritableFolderLosesTheLineSilently) {
  // A file where the folder should be: nothing can be created below it.
  test::write_file(dir_.file("appdata"), "not a folder");
  log_.log_line("launched", "windows ");
  EXPECT_EQ(test::read_file(dir_.file("appdata")), "not a folder");
}

// Forwards to the real files, counts the lines handed to append, and moves
// each rotated generation to a name of its own ("crash.log.1.<n>") instead of
// replacing the last one, so that every line ever written can be looked for.
class KeepingFiles final : public posix::PosixFiles {
 public:
  bool append(const std::string& path, std::string_view bytes) override {
    appended_.fetch_add(static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')));
    return PosixFiles::append(path, bytes);
  }
  bool rename_replace(const std::string& from, const std::string& to) override {
    return PosixFiles::rename_replace(from, to + "." + std::to_string(generations_.fetch_add(1)));
  }
  int appended() const { return appended_.load(); }
  int generations() const { return generations_.load(); }

 private:
  std::atomic<int> appended_{0};
  std::atomic<int> generations_{0};
};

TEST_F(CrashLogTest, EightThreadsWritingAtOnceKeepEveryLineWholeAndRotateOnce) {
  KeepingFiles keeping;
  CrashLog shared_log{folders_, keeping, clock_};
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 2000;
  // Long messages make torn writes likely if writers were not serialised.
  const std::string padding(300, 'x');
  const std::string prefix = "[2026-03-01T08:05:09Z] v4.11.13 thread w";
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLinesEach; ++i) {
        // Appended piece by piece: GCC 12 at -O3 reports a bogus overflow
        // for a literal followed by a temporary string.
        std::string message = "w";
        message.append(std::to_string(t)).append("-").append(std::to_string(i)).append(" ").append(padding);
        shared_log.log_line("thread", message);
      }
    });
  }
  for (auto& writer : writers) writer.join();

  // Every generation holds whole lines only, and together they hold every
  // line exactly once. Writers that rotated at the same moment would show as
  // a generation at or below 64 KiB (a second rename of a fresh file), and
  // writers that checked the size at once as one more than a line above it.
  const std::size_t longest_line = prefix.size() + std::string("7-1999 ").size() + padding.size() + 1;
  ASSERT_GT(keeping.generations(), 0);
  std::set<std::string> seen;
  for (int generation = 0; generation <= keeping.generations(); ++generation) {
    const bool current = generation == keeping.generations();
    const std::string file = current ? log_path() : log_path() + ".1." + std::to_string(generation);
    const std::string content = test::read_file(file);
    if (!current) {
      EXPECT_GT(content.size(), kCrashLogRotateAbove) << file;
    }
    EXPECT_LE(content.size(), kCrashLogRotateAbove + longest_line) << file;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
      ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
      ASSERT_EQ(line.substr(line.size() - padding.size()), padding) << line;
      const auto id = line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
      EXPECT_TRUE(seen.insert(id).second) << "duplicate line " << id;
    }
  }
  EXPECT_EQ(seen.size(), std::size_t{kThreads} * kLinesEach);
  // Each line was handed to the file in a single append.
  EXPECT_EQ(keeping.appended(), kThreads * kLinesEach);
}

TEST_F(CrashLogTest, EveryLineIsOnDiskWithoutBuffering) {
  for (int i = 0; i < 5; ++i) {
    log_.log_line("focus", "line " + std::to_string(i));
    // Read back straight after each call: nothing may be held in memory.
    const auto content = test::read_file(log_path());
    EXPECT_NE(content.find("focus line " + std::to_string(i) + "\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvex

namespace orvex {
namespace {

// A log file another program holds open without delete sharing: on Windows it
// can still be appended to, but not renamed away.
class LockedLogFiles final : public posix::PosixFiles {
 public:
  bool rename_replace(const std::string&, const std::string&) override {
    ++refused_renames;
    return false;
  }
  int refused_renames = 0;
};

TEST_F(CrashLogTest, ALogThatCannotBeRotatedKeepsTakingLines) {
  LockedLogFiles locked;
  CrashLog log{folders_, locked, clock_};
  test::write_file(log_path(), std::string(70000, 'c'));
  log.log_line("launched", "windows ");
  log.log_line("exited", "clean shutdown");
  EXPECT_EQ(locked.refused_renames, 2) << "each line tries the rotation again";
  EXPECT_FALSE(std::filesystem::exists(log_path() + ".1"));
  EXPECT_EQ(test::read_file(log_path()), std::string(70000, 'c') +
                                             "[2026-03-01T08:05:09Z] v4.11.13 launched windows \n"
                                             "[2026-03-01T08:05:09Z] v4.11.13 exited clean shutdown\n");
}

}  // namespace
}  // namespace orvex
