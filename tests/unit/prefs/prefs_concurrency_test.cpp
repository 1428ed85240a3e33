#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/prefs/prefs_store.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_system.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/prefs/prefs_printers.h"

namespace orvex {
namespace {

// One writer per field, each toggling its own field through its own store.
// Without one process-wide lock around load-modify-save, writers overwrite
// each other's fields with the values they loaded earlier.
TEST(PrefsConcurrency, EveryFieldKeepsItsWritersLastValue) {
  test::TempDir dir;
  sim::SimEnv env;
  sim::SimFolders folders(env, dir.path());
  posix::PosixFiles files;

  constexpr int kRounds = 25;
  struct Writer {
    std::function<void(DisplayPrefs&, int)> write;
  };
  const std::vector<Writer> writers = {
      {[](DisplayPrefs& p, int i) { p.fullscreen = i % 2 == 0; }},
      {[](DisplayPrefs& p, int i) { p.cursor_guard = i % 2 == 1; }},
      {[](DisplayPrefs& p, int i) { p.focus_guard = i % 2 == 1; }},
      {[](DisplayPrefs& p, int i) { p.swipe_home = i % 2 == 1; }},
      {[](DisplayPrefs& p, int i) { p.hide_on_rdp = i % 2 == 0; }},
      {[](DisplayPrefs& p, int i) { p.gpu_pin = i % 2 == 1; }},
      {[](DisplayPrefs& p, int i) { p.monitor = "screen-" + std::to_string(i); }},
      {[](DisplayPrefs& p, int i) { p.monitor_fingerprint = "2560x720@" + std::to_string(i); }},
      {[](DisplayPrefs& p, int i) { p.placement = static_cast<PlacementMode>(i % 3); }},
  };

  std::vector<std::thread> threads;
  for (const auto& writer : writers) {
    threads.emplace_back([&folders, &files, &writer] {
      PrefsStore store(folders, files);
      for (int i = 0; i < kRounds; ++i) store.update_prefs([&](DisplayPrefs& p) { writer.write(p, i); });
    });
  }
  for (auto& thread : threads) thread.join();

  DisplayPrefs expected;
  for (const auto& writer : writers) writer.write(expected, kRounds - 1);
  EXPECT_EQ(PrefsStore(folders, files).load(), expected);
}

}  // namespace
}  // namespace orvex
