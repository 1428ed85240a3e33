#include "core/log/crash_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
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
            "[2026-03-01T08:05:09Z] v4.11.13 display two\\nlines\n");
}

// A saved monitor_fingerprint reaches the log inside a placement message; a
// line feed in it must not start a line of its own that looks like ours.
TEST_F(CrashLogTest, AValueWithALineBreakCannotForgeALine) {
  const std::string fingerprint =
      "2560x720@1\n[2026-03-01T08:05:09Z] v4.11.13 PANIC in thread `main`: forged";
  log_.log_line("display", "saved screen not found: " + fingerprint);
  const std::string content = test::read_file(log_path());
  EXPECT_EQ(content,
            "[2026-03-01T08:05:09Z] v4.11.13 display saved screen not found: 2560x720@1\\n"
            "[2026-03-01T08:05:09Z] v4.11.13 PANIC in thread `main`: forged\n");
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
}

TEST(LogEscaping, EveryControlCharacterBecomesVisible) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1B[31mred\x7F", "\\x1B[31mred\\x7F"},
      // C1 controls as UTF-8: NEL (U+0085) ends a line in some viewers.
      {"next\xC2\x85line \xC2\x9F", "next\\u0085line \\u009F"},
      // Printable non-ASCII text and backslashes stay as they are.
      {"caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA8 C:\\Users", "caf\xC3\xA9 \xC2\xA0 \xE2\x80\xA8 C:\\Users"},
      // A lone lead byte at the end is not a C1 control.
      {"end\xC2", "end\xC2"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(escape_log_text(input), expected) << input;
  // The tag is escaped too.
  EXPECT_EQ(format_log_line(kUnixEpochAsFileTime, "up\ndate", "x"),
            "[1970-01-01T00:00:00Z] v4.11.13 up\\ndate x");
}

TEST_F(CrashLogTest, WithoutTheLogFolderVariableNothingIsWritten) {
  env_.unset("APPDATA");
  EXPECT_EQ(log_.path(), std::nullopt);
  log_.log_line("launched", "windows ");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("appdata")));
}

// Set but empty is no folder either: joined with the identifier it would be
// a path relative to whatever folder the shell was started in.
TEST_F(CrashLogTest, AnEmptyLogFolderVariableWritesNothing) {
  env_.set("APPDATA", "");
  EXPECT_EQ(log_.folder(), std::nullopt);
  EXPECT_EQ(log_.path(), std::nullopt);
  log_.log_line("launched", "windows ");
  EXPECT_FALSE(std::filesystem::exists("com.lanterbrook.orvex"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("appdata")));
}

// Another local user (or a program) plants links where the log goes: the
// files they point at must never receive a line or be renamed over.
TEST_F(CrashLogTest, PlantedLinksAreNeverWrittenThrough) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(log_path()).parent_path());
  const std::string victim = dir_.file("victim");
  test::write_file(victim, "precious\n");
  fs::create_symlink(victim, log_path());
  log_.log_line("launched", "windows ");
  EXPECT_EQ(test::read_file(victim), "precious\n");
  EXPECT_TRUE(fs::is_symlink(log_path()));

  // crash.log.1 as a link: the rotation renames over the link itself.
  fs::remove(log_path());
  const std::string other_victim = dir_.file("other-victim");
  test::write_file(other_victim, "also precious\n");
  fs::create_symlink(other_victim, log_path() + ".1");
  test::write_file(log_path(), std::string(65537, 'a'));
  log_.log_line("launched", "windows ");
  EXPECT_EQ(test::read_file(other_victim), "also precious\n");
  EXPECT_FALSE(fs::is_symlink(log_path() + ".1"));
  EXPECT_EQ(test::read_file(log_path() + ".1"), std::string(65537, 'a'));
  EXPECT_EQ(test::read_file(log_path()), "[2026-03-01T08:05:09Z] v4.11.13 launched windows \n");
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

namespace orvex {
namespace {

// Holds the append of the line that says "stuck" until released, as a
// writer would that hangs inside the file system (a network share gone).
class StuckFiles final : public posix::PosixFiles {
 public:
  bool append(const std::string& path, std::string_view bytes) override {
    if (bytes.find("stuck") != std::string_view::npos) {
      std::unique_lock lock(mutex_);
      inside_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return PosixFiles::append(path, bytes);
  }
  void wait_until_inside() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inside_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool released_ = false;
};

TEST_F(CrashLogTest, AWriterStuckHoldingTheLockDoesNotSilenceTheOthers) {
  StuckFiles stuck;
  CrashLog log{folders_, stuck, clock_};
  std::thread hanging([&] { log.log_line("thread", "stuck"); });
  stuck.wait_until_inside();
  auto other = std::async(std::launch::async, [&] { log.log_line("exited", "clean shutdown"); });
  // Only a guard against hanging the suite: the line must arrive while the
  // first writer still holds the lock.
  const bool returned = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  const std::string before_release = test::read_file(log_path());
  stuck.release();
  hanging.join();
  other.wait();
  EXPECT_TRUE(returned) << "the second writer waited for the stuck one";
  EXPECT_EQ(before_release, "[2026-03-01T08:05:09Z] v4.11.13 exited clean shutdown\n");
}

}  // namespace
}  // namespace orvex
