// The simulated registry, programs and loopback ports must behave like the
// real ones where the core can tell, or tests on them prove nothing.
#include <gtest/gtest.h>

#include "platform/sim/sim_net.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_registry.h"

namespace orvex::sim {
namespace {

using std::chrono::milliseconds;

// Each test builds its own simulated component on this shared trace and clock; the tests compare
// only differences from clock_.now(), so the starting instant itself is never checked.
class SimSystemTest : public ::testing::Test {
 protected:
  SimTrace trace_;
  SimClock clock_{filetime_from_utc(2026, 3, 1, 8)};
};

// Hive, key and value name are matched without regard to case, while the trace keeps each call's
// own spelling, as the second remove entry shows.
TEST_F(SimSystemTest, RegistryKeysAndNamesIgnoreCaseAndWritesAreTraced) {
  SimRegistry registry(trace_);
  // The string keeps its embedded quotes, and the trace below repeats it verbatim after the REG_SZ
  // type word.
  RegistryValue text{RegistryValue::Type::kString, "\"C:\\x.exe\" --autostart", {}, 0};
  EXPECT_EQ(registry.write(RegistryHive::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           "Orvex", text),
            0);
  EXPECT_EQ(
      registry.read(RegistryHive::kCurrentUser, "SOFTWARE\\MICROSOFT\\windows\\currentversion\\run", "orvex"),
      text);
  // The same key and name under the other hive is a separate store, so this read comes back empty.
  EXPECT_FALSE(registry.read(RegistryHive::kLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                             "Orvex"));
  // The spelling differs from the write in both key and name, yet the value is found and removed
  // with result 0.
  EXPECT_EQ(registry.remove(RegistryHive::kCurrentUser, "software\\microsoft\\windows\\currentversion\\RUN",
                            "ORVEX"),
            0);
  // A second remove finds nothing. Failed calls are traced with their code after an arrow;
  // successful ones get no suffix.
  EXPECT_EQ(registry.remove(RegistryHive::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            "Orvex"),
            kRegistryFileNotFound);
  // Reads are not traced: only the write and the two removes appear, in call order.
  EXPECT_EQ(trace_.entries_of("registry"),
            (std::vector<std::string>{
                "write HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run Orvex = REG_SZ \"C:\\x.exe\" "
                "--autostart",
                "remove HKCU\\software\\microsoft\\windows\\currentversion\\RUN ORVEX",
                "remove HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run Orvex -> error 2"}));
}

TEST_F(SimSystemTest, RegistryWritesFailAfterTheGivenSuccessesAndMachineKeysNeedElevation) {
  SimRegistry registry(trace_);
  const RegistryValue first{RegistryValue::Type::kDword, {}, {}, 1};
  const RegistryValue second{RegistryValue::Type::kDword, {}, {}, 2};
  // The rule lets one write through and then returns 87. It is registered as "K"/"v" and still
  // hits writes to "k"/"V".
  registry.fail_writes(RegistryHive::kCurrentUser, "K", "v", 87, 1);
  EXPECT_EQ(registry.write(RegistryHive::kCurrentUser, "k", "V", first), 0);
  EXPECT_EQ(registry.write(RegistryHive::kCurrentUser, "k", "V", second), 87);
  // The refused write left the first value in place.
  EXPECT_EQ(registry.value(RegistryHive::kCurrentUser, "K", "v"), first);

  // Local-machine writes return kRegistryAccessDenied until set_elevated(true) is called; the
  // current-user writes above needed no elevation.
  EXPECT_EQ(registry.write(RegistryHive::kLocalMachine, "K", "v", first), kRegistryAccessDenied);
  registry.set_elevated(true);
  EXPECT_EQ(registry.write(RegistryHive::kLocalMachine, "K", "v", first), 0);
}

// Installed programs are looked up by full path, ignoring case, and each run moves the simulated
// clock forward by the program's run_time.
TEST_F(SimSystemTest, ProgramsRunByFullPathWithTheirScriptedOutcome) {
  SimProcesses processes(trace_, clock_);
  processes.install("C:\\Windows\\System32\\schtasks.exe",
                    SimProgram{.exit_code = 1, .output = "ERROR", .run_time = milliseconds(300)});
  const FileTime start = clock_.now();

  ProcessSpec spec{"c:\\windows\\system32\\SCHTASKS.EXE",
                   {"/Query", "/TN", "Orvex Edge Widget"},
                   ConsoleMode::kNoWindow,
                   true};
  auto outcome = processes.run(spec, milliseconds(5000));
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.output, "ERROR");
  // FileTime counts 100 ns units, so 300 ms of run time is 300 × 10,000 = 3,000,000 units.
  EXPECT_EQ(clock_.now() - start, 300 * 10'000);

  spec.capture_output = false;
  // With capture off, the output is empty even though the program is scripted to print "ERROR".
  EXPECT_EQ(processes.run(spec, milliseconds(5000)).output, "");

  // The same name elsewhere is another program: not installed, not started.
  spec.program = "schtasks.exe";
  outcome = processes.run(spec, milliseconds(5000));
  EXPECT_FALSE(outcome.started);
  // A program that never started has no exit code at all, not a zero one.
  EXPECT_FALSE(outcome.exit_code);

  // starts() records every attempt, including the one that failed to start, so three runs give
  // three entries.
  const auto starts = processes.starts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"/Query", "/TN", "Orvex Edge Widget"}));
  EXPECT_TRUE(starts[0].started);
  EXPECT_FALSE(starts[2].started);
  // The trace quotes the path and any argument containing spaces, and notes the console mode and
  // the exit code.
  EXPECT_EQ(
      trace_.entries_of("processes").front(),
      "run \"c:\\windows\\system32\\SCHTASKS.EXE\" /Query /TN \"Orvex Edge Widget\" (no window) -> exit 1");
}

// A hanging program counts as started, but the wait uses up the whole timeout: 10,000 ms is
// 100,000,000 units.
TEST_F(SimSystemTest, AHangingProgramEndsTheWaitAtTheTimeoutWithoutAnExitCode) {
  SimProcesses processes(trace_, clock_);
  processes.install("C:\\Windows\\System32\\reg.exe", SimProgram{.hangs = true});
  const FileTime start = clock_.now();
  const auto outcome =
      processes.run(ProcessSpec{"C:\\Windows\\System32\\reg.exe", {"add"}, ConsoleMode::kNoWindow, false},
                    milliseconds(10'000));
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.exit_code);
  EXPECT_EQ(clock_.now() - start, 10'000 * 10'000);
}

// start() returns a handle for a program that keeps running. exit_child(0) ends the first child
// started, and child_released tracks whether its handle has been dropped.
TEST_F(SimSystemTest, ChildrenRunUntilToldToExitAndReportWhenTheyAreReleased) {
  SimProcesses processes(trace_, clock_);
  processes.install("C:\\ps.exe", SimProgram{});
  auto child = processes.start(ProcessSpec{"C:\\ps.exe", {"-File", "x"}, ConsoleMode::kNewConsole, false});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->has_exited(), false);
  processes.fail_exit_queries(true);
  // While exit queries fail, has_exited reports false.
  EXPECT_FALSE(child->has_exited());
  processes.fail_exit_queries(false);
  processes.exit_child(0);
  EXPECT_EQ(child->has_exited(), true);
  EXPECT_FALSE(processes.child_released(0));
  child.reset();
  EXPECT_TRUE(processes.child_released(0));
  EXPECT_EQ(processes.starts().at(0).console, ConsoleMode::kNewConsole);
  // A path with no installed program yields an empty handle instead of a child.
  EXPECT_FALSE(processes.start(ProcessSpec{"C:\\missing.exe", {}, ConsoleMode::kNewConsole, false}));
}

// A port with no state refuses at once. A silent one uses up the full wait. Scheduled changes take
// effect either after a number of checks or at a clock time.
TEST_F(SimSystemTest, LoopbackPortsRefuseListenOrTimeOutAndChangeOnSchedule) {
  SimNet net(trace_, clock_);
  const FileTime start = clock_.now();
  EXPECT_FALSE(net.loopback_listening(3030, milliseconds(2000)));
  EXPECT_EQ(clock_.now(), start);  // a refusal is immediate

  net.set_port(3030, SimPort::kSilent);
  EXPECT_FALSE(net.loopback_listening(3030, milliseconds(2000)));
  // The silent wait cost exactly the 2000 ms timeout, which is 20,000,000 units.
  EXPECT_EQ(clock_.now() - start, 2000 * 10'000);

  // One more check still sees the old state; the check after it sees the port listening.
  net.change_after_checks(3030, 1, SimPort::kListening);
  EXPECT_FALSE(net.loopback_listening(3030, milliseconds(2000)));
  EXPECT_TRUE(net.loopback_listening(3030, milliseconds(2000)));

  // The change time is one minute after start. The clock is already past start, so advancing it by
  // a minute carries it beyond that time.
  net.change_at(3031, start + 60 * kFileTimeUnitsPerSecond, SimPort::kListening);
  EXPECT_FALSE(net.loopback_listening(3031, milliseconds(2000)));
  clock_.advance(std::chrono::minutes(1));
  EXPECT_TRUE(net.loopback_listening(3031, milliseconds(2000)));
  // Every call counts as a check, refusals and timeouts included: four calls on 3030 and two on
  // 3031.
  EXPECT_EQ(net.checks(3030), 4);
  EXPECT_EQ(net.checks(3031), 2);
}

}  // namespace
}  // namespace orvex::sim
