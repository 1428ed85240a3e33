#include "core/log/fatal_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include "core/log/crash_log.h"
#include "core/threads/spawner.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_system.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"

namespace orvex {
namespace {

constexpr int kRaiseLine = __LINE__ + 2;
void raise_fatal_error() {
  fatal_error("screen list vanished");
}

// The hook is process-wide; each test installs its own sink and chain.
class FatalErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_fatal_error_hook(log_);
    set_previous_failure_handler([this](const std::string& thread, const Failure& failure) {
      std::lock_guard lock(mutex_);
      chained_.push_back(thread + "|" + failure.message.value_or("<none>"));
    });
  }
  void TearDown() override { set_previous_failure_handler(nullptr); }

  std::vector<std::string> chained() {
    std::lock_guard lock(mutex_);
    return chained_;
  }

  test::RecordingLog log_;
  sim::SimThreadNames names_;
  std::mutex mutex_;
  std::vector<std::string> chained_;
};

TEST_F(FatalErrorTest, PanicMessageNamesThreadTextAndPlace) {
  Failure failure{"boom", SourcePlace{"src\\cursor_guard", 88, 40}};
  EXPECT_EQ(panic_message("orvex-cursor-guard", failure),
            "in thread `orvex-cursor-guard`: boom at src\\cursor_guard:88:40");
  EXPECT_EQ(panic_message("unnamed", Failure{}), "in thread `unnamed`: (no message)");
}

TEST_F(FatalErrorTest, AFailureWithoutTextOnAnUnnamedThreadWritesOneLineThenChains) {
  Spawner spawner(names_, Spawner::Mode::kJoinOnDestruction);
  ASSERT_TRUE(spawner.spawn("", [] { throw 42; }));
  spawner.join_all();
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0], "PANIC in thread `unnamed`: (no message)");
  EXPECT_EQ(chained(), std::vector<std::string>{"unnamed|<none>"});
}

TEST_F(FatalErrorTest, AFatalErrorOnANamedThreadKeepsItsNameAndPlace) {
  Spawner spawner(names_, Spawner::Mode::kJoinOnDestruction);
  ASSERT_TRUE(spawner.spawn("orvex-display-watchdog", raise_fatal_error));
  spawner.join_all();
  ASSERT_EQ(log_.lines().size(), 1u);
  const std::string line = log_.lines()[0];
  EXPECT_EQ(line.rfind("PANIC in thread `orvex-display-watchdog`: screen list vanished at ", 0), 0u) << line;
  EXPECT_NE(line.find("fatal_error_test.cpp:" + std::to_string(kRaiseLine) + ":"), std::string::npos) << line;
  EXPECT_EQ(names_.names(), std::vector<std::string>{"orvex-display-watchdog"});
}

TEST_F(FatalErrorTest, AStandardExceptionGivesItsTextWithoutPlace) {
  Spawner spawner(names_, Spawner::Mode::kJoinOnDestruction);
  spawner.spawn("worker", [] { throw std::runtime_error("disk on fire"); });
  spawner.join_all();
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"PANIC in thread `worker`: disk on fire"});
}

TEST_F(FatalErrorTest, AnExceptionWithAnEmptyTextSaysItHasNoMessage) {
  Spawner spawner(names_, Spawner::Mode::kJoinOnDestruction);
  spawner.spawn("worker", [] { throw std::runtime_error(""); });
  spawner.join_all();
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"PANIC in thread `worker`: (no message)"});
  EXPECT_EQ(chained(), std::vector<std::string>{"worker|<none>"});
}

TEST_F(FatalErrorTest, TheMainThreadIsCalledMain) {
  report_failure(Failure{"late", std::nullopt});
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"PANIC in thread `main`: late"});
}

// A sink that fails again while the PANIC line is being written.
class ReenteringLog final : public LogSink {
 public:
  void log_line(std::string_view tag, std::string_view message) noexcept override {
    lines.push_back(std::string(tag) + " " + std::string(message));
    if (++calls < 10) report_failure(Failure{"inside the hook", std::nullopt});
  }
  std::vector<std::string> lines;
  int calls = 0;
};

TEST_F(FatalErrorTest, AFailureWhileWritingThePanicLineGivesNoSecondLineAndNoLoop) {
  ReenteringLog reentering;
  install_fatal_error_hook(reentering);
  report_failure(Failure{"first", std::nullopt});
  EXPECT_EQ(reentering.lines, std::vector<std::string>{"PANIC in thread `main`: first"});
  // Both failures reach the previous handler, the inner one first.
  EXPECT_EQ(chained(), (std::vector<std::string>{"main|inside the hook", "main|first"}));
  EXPECT_FALSE(panic_logging_active());
}

// A sink that holds the first PANIC line until a second failure has arrived.
class GateLog final : public LogSink {
 public:
  void log_line(std::string_view tag, std::string_view message) noexcept override {
    std::unique_lock lock(mutex);
    lines.push_back(std::string(tag) + " " + std::string(message));
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  std::vector<std::string> lines;
};

TEST_F(FatalErrorTest, TwoThreadsFailingTogetherGiveExactlyOneLine) {
  GateLog gate;
  install_fatal_error_hook(gate);
  std::atomic<int> chained_count{0};
  set_previous_failure_handler([&](const std::string&, const Failure&) { chained_count.fetch_add(1); });
  Spawner spawner(names_, Spawner::Mode::kJoinOnDestruction);
  spawner.spawn("first", [] { throw std::runtime_error("one"); });
  {
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] { return gate.entered; });
  }
  // The second failure arrives while the first line is being written.
  spawner.spawn("second", [] { throw std::runtime_error("two"); });
  while (chained_count.load() < 1) std::this_thread::yield();
  {
    std::lock_guard lock(gate.mutex);
    gate.released = true;
  }
  gate.changed.notify_all();
  spawner.join_all();
  EXPECT_EQ(gate.lines, std::vector<std::string>{"PANIC in thread `first`: one"});
  EXPECT_EQ(chained_count.load(), 2);
}

}  // namespace
}  // namespace orvex

namespace orvex {
namespace {

// Installs the hook `installs` times on a crash log under `dir`, then lets a
// failure escape as it would escape main: the process ends through the
// terminate handler. Runs inside a death test's child.
[[noreturn]] void fail_on_main_thread(const test::TempDir& dir, int installs, const char* message) {
  sim::SimEnv env;
  env.set("APPDATA", dir.file("appdata"));
  sim::SimFolders folders(env, dir.path());
  posix::PosixFiles files;
  sim::SimClock clock(sim::filetime_from_utc(2026, 3, 1, 8, 5, 9));
  CrashLog log(folders, files, clock);
  for (int i = 0; i < installs; ++i) install_fatal_error_hook(log);
  set_previous_failure_handler(nullptr);
  [&]() noexcept { fatal_error(message); }();
  std::abort();  // not reached: the failure ends the process
}

// A failure that escapes on the main thread ends the process, and the PANIC
// line is on disk by then. Runs in a child process (death test).
TEST(FatalErrorDeathTest, AFailureOnTheMainThreadEndsTheProcessAfterItsLine) {
  test::TempDir dir;
  const std::string log_path = dir.file("appdata/com.lanterbrook.orvex/crash.log");
  EXPECT_DEATH(fail_on_main_thread(dir, 1, "error while building the Orvex native app: no webview"),
               "error while building the Orvex native app: no webview");
  const std::string content = test::read_file(log_path);
  EXPECT_EQ(
      content.rfind("[2026-03-01T08:05:09Z] v4.11.13 PANIC in thread `main`: error while building the Orvex "
                    "native app: no webview at ",
                    0),
      0u)
      << content;
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
}

// Installed a second time (a restart path, a test), the hook must not chain
// to itself: one failure, one PANIC line, and the process still ends.
TEST(FatalErrorDeathTest, AHookInstalledTwiceWritesOneLineAndStillEnds) {
  test::TempDir dir;
  const std::string log_path = dir.file("appdata/com.lanterbrook.orvex/crash.log");
  EXPECT_DEATH(fail_on_main_thread(dir, 2, "twice installed"), "twice installed");
  const std::string content = test::read_file(log_path);
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1) << content;
  EXPECT_NE(content.find("PANIC in thread `main`: twice installed at "), std::string::npos) << content;
}

}  // namespace
}  // namespace orvex
