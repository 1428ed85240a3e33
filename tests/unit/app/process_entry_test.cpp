// A whole process on the simulated platform: the lines a run leaves, the
// single-instance hand-over and a kiosk that cannot be built.
#include "core/app/process_entry.h"

#include <gtest/gtest.h>

#include "core/log/fatal_error.h"
#include "platform/sim/sim_process.h"
#include "tests/unit/app/shell_world.h"

namespace orvex {
namespace {

using test::ShellWorld;

// The hook keeps a pointer to the log of the last run; each test ends by
// pointing it at a log that outlives every test.
class DiscardingSink final : public LogSink {
 public:
  void log_line(std::string_view, std::string_view) noexcept override {}
};

class ProcessEntry : public ::testing::Test {
 protected:
  ~ProcessEntry() override {
    static DiscardingSink after_the_test;
    install_fatal_error_hook(after_the_test);
  }

  // The world keeps the application, so that its threads end before it goes.
  int run(ShellWorld& world, std::vector<std::string> arguments, std::function<void()> while_running,
          StopRequests* stop_requests = nullptr) {
    sim::SimSingleInstance instance{session, world.trace};
    sim::SimEventLoop loop{world.shell, std::move(while_running)};
    auto result = run_shell_process(world.platform(), ProcessFacilities{instance, loop, stop_requests},
                                    LaunchRequest{std::move(arguments), "C:\\Users\\someone"});
    world.app = std::move(result.app);
    return result.exit_code;
  }

  static std::string tags(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line.substr(0, line.find(' ')) + ";";
    return out;
  }

  sim::SimSession session;
};

TEST_F(ProcessEntry, ARunLogsItsLaunchSetsUpAndEndsWithACleanShutdown) {
  ShellWorld world;
  EXPECT_EQ(run(world, {}, [&] { world.shell.exit(0); }), 0);
  ASSERT_NE(world.app, nullptr);
  const auto lines = world.log_lines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines.front(), "launched windows ");
  EXPECT_EQ(lines.back(), "exited clean shutdown");
  EXPECT_EQ(tags(lines), "launched;display;exited;");
  EXPECT_NE(world.shell.sim_window("main"), nullptr);
  // The claim comes after the "launched" line and before any window.
  EXPECT_LT(world.first("instance: claimed"), world.first("shell: create main"));
}

// Stands for the platform's signals: the test delivers each request in the loop.
class HeldStopRequests final : public StopRequests {
 public:
  void watch(std::function<void(const std::string&)> on_stop) override { on_stop_ = std::move(on_stop); }
  void request(const std::string& reason) {
    ASSERT_TRUE(on_stop_) << "the run never watched for stop requests";
    on_stop_(reason);
  }

 private:
  std::function<void(const std::string&)> on_stop_;
};

struct StopCase {
  std::vector<std::string> requests;
  const char* last_line;
};

class ProcessEntryStop : public ProcessEntry, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ProcessEntryStop, EndsTheRunWithItsOwnReason) {
  ShellWorld world;
  HeldStopRequests stops;
  const int code = run(
      world, {},
      [&] {
        for (const auto& reason : GetParam().requests) stops.request(reason);
      },
      &stops);
  EXPECT_EQ(code, 0);
  const auto lines = world.log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), GetParam().last_line);
  EXPECT_EQ(tags(lines), "launched;display;exited;") << "exactly one \"exited\" line";
}

INSTANTIATE_TEST_SUITE_P(Signals, ProcessEntryStop,
                         ::testing::Values(StopCase{{"signal SIGTERM"}, "exited signal SIGTERM"},
                                           StopCase{{"signal SIGINT"}, "exited signal SIGINT"},
                                           // A second signal while the loop is ending does not
                                           // rename the end.
                                           StopCase{{"signal SIGHUP", "signal SIGTERM"},
                                                    "exited signal SIGHUP"}));

TEST_F(ProcessEntry, ALaterLaunchLeavesItsOwnLineHandsOverAndEndsWithZero) {
  ShellWorld world;
  ShellWorld later_world;
  int later = -1;
  run(world, {"--autostart"}, [&] {
    world.shell.sim_window("main")->hide();
    later = run(later_world, {"--kiosk", "x"}, nullptr);
    world.shell.exit(0);
  });
  EXPECT_EQ(later, 0);
  EXPECT_EQ(later_world.app, nullptr);
  EXPECT_EQ(later_world.log_lines(), std::vector<std::string>{"launched windows --kiosk x"});
  EXPECT_EQ(later_world.shell.sim_window("main"), nullptr);
  // The running instance brought its kiosk back for the hand-over.
  EXPECT_GE(later_world.first("instance: hand over --kiosk x"), 0);
  EXPECT_TRUE(world.shell.sim_window("main")->state().visible);
  EXPECT_EQ(world.log_lines().front(), "launched windows --autostart");
  EXPECT_NE(world.app, nullptr);
}

TEST_F(ProcessEntry, AKioskThatCannotBeBuiltEndsTheRunWithOnePanicLine) {
  ShellWorld world;
  world.shell.fail_next_create("main", "no webview runtime");
  EXPECT_EQ(run(world, {}, [] { FAIL() << "the loop must not run the world after a failed build"; }),
            kBuildFailedExitCode);
  const auto lines = world.log_lines();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], "launched windows ");
  EXPECT_NE(
      lines[1].find("PANIC in thread `main`: error while building the Orvex native app: no webview runtime"),
      std::string::npos)
      << lines[1];
}

}  // namespace
}  // namespace orvex
