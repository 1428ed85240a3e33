#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "core/prefs/prefs_store.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_system.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/prefs/prefs_printers.h"

namespace orvex {
namespace {

DisplayPrefs numbered(long sequence) {
  DisplayPrefs prefs;
  prefs.fullscreen = sequence % 2 == 0;
  prefs.monitor = "screen-" + std::to_string(sequence);
  prefs.monitor_fingerprint = std::string(static_cast<std::size_t>(sequence % 97), 'f');
  prefs.placement = static_cast<PlacementMode>(sequence % 3);
  return prefs;
}

long sequence_of(const DisplayPrefs& prefs) {
  if (!prefs.monitor || prefs.monitor->rfind("screen-", 0) != 0) return -1;
  return std::stol(prefs.monitor->substr(7));
}

// A writer killed at any moment leaves either the previous or the next
// complete record, never an empty, partial or older file.
TEST(PrefsCrashSafety, AKilledWriterLeavesTheOldOrTheNewRecord) {
  test::TempDir dir;
  sim::SimEnv env;
  sim::SimFolders folders(env, dir.path());
  posix::PosixFiles files;
  PrefsStore store(folders, files);
  ASSERT_TRUE(store.save(numbered(0)));
  const std::string path = *store.path();

  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  // Bounded by count, not only by time, so a slow or loaded machine still
  // gets enough kills; a fast one stops at the time limit.
  constexpr int kMinKills = 20;
  constexpr int kMaxKills = 300;
  long last_seen = 0;
  int kills = 0;
  int advanced = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (kills < kMinKills || (kills < kMaxKills && std::chrono::steady_clock::now() < deadline)) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Says when it starts and when its first save is complete, then saves
      // the next records for ever, each through the full atomic procedure.
      ::close(progress[0]);
      (void)!::write(progress[1], "r", 1);
      for (long sequence = last_seen + 1;; ++sequence) {
        store.save(numbered(sequence));
        if (sequence == last_seen + 1) (void)!::write(progress[1], "d", 1);
      }
    }
    ::close(progress[1]);
    char signal_byte = 0;
    ASSERT_EQ(::read(progress[0], &signal_byte, 1), 1);
    // Every fourth round lets one save finish first, so replacements are
    // certainly seen however slow the machine; the others die anywhere.
    if (kills % 4 == 3) {
      ASSERT_EQ(::read(progress[0], &signal_byte, 1), 1);
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ++kills;

    const std::string bytes = test::read_file(path);
    const DisplayPrefs loaded = parse_display_prefs(bytes);
    const long sequence = sequence_of(loaded);
    ASSERT_GE(sequence, last_seen) << "the file went back to an older record or broke: " << bytes;
    ASSERT_EQ(bytes, serialize_display_prefs(numbered(sequence))) << "after kill " << kills;
    if (sequence > last_seen) ++advanced;
    last_seen = sequence;
  }
  EXPECT_GE(advanced, kills / 4);
  // The next save from the parent cleans up whatever temporary file was left.
  ASSERT_TRUE(store.save(numbered(last_seen + 1)));
  EXPECT_EQ(store.load(), numbered(last_seen + 1));
}

}  // namespace
}  // namespace orvex
