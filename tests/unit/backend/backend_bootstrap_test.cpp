// The setup buttons: one visible console at a time for the bootstrap script,
// and the task re-enabled, allowed on battery and started.
#include "core/backend/backend_bootstrap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/backend/backend_task.h"
#include "tests/unit/backend/backend_fixture.h"

namespace orvex {
namespace {

using test::kPowerShell;
using test::kSchtasks;

class BackendBootstrapTest : public test::BackendFixture {
 protected:
  BackendBootstrapTest() {
    resources_ = dir_.file("install");
    folders_.set_resources(resources_);
    script_ = resources_ + "/windows/orvex-bootstrap.ps1";
    test::write_file(script_, "Write-Host 'setting up'\n");
    processes_.install(kPowerShell, sim::SimProgram{});
  }

  std::vector<sim::SimStart> consoles() { return processes_.starts_of(kPowerShell); }

  std::string resources_;
  std::string script_;
  BackendBootstrap bootstrap_{folders_, files_, env_, processes_, shell_};
};

// ---- Availability ----

struct AvailabilityCase {
  std::string name;
  std::function<void(BackendBootstrapTest&, sim::SimFolders&, const std::string& script)> arrange;
  bool available;
};

class BackendBootstrapAvailabilityTest : public BackendBootstrapTest,
                                         public ::testing::WithParamInterface<AvailabilityCase> {};

TEST_P(BackendBootstrapAvailabilityTest, SetupIsAvailableExactlyWhenTheScriptIsARegularFile) {
  GetParam().arrange(*this, folders_, script_);
  EXPECT_EQ(bootstrap_.setup_available(), GetParam().available);
  bootstrap_.run_command();
  spawner_.join_all();
  EXPECT_EQ(consoles().size(), GetParam().available ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackendBootstrapAvailabilityTest,
    ::testing::Values(
        AvailabilityCase{"Installed", [](auto&, auto&, const std::string&) {}, true},
        AvailabilityCase{"Missing", [](auto&, auto&, const std::string& s) { std::filesystem::remove(s); },
                         false},
        AvailabilityCase{"ADirectoryInItsPlace",
                         [](auto&, auto&, const std::string& s) {
                           std::filesystem::remove(s);
                           std::filesystem::create_directories(s);
                         },
                         false},
        AvailabilityCase{"NoResourceFolder",
                         [](auto&, sim::SimFolders& f, const std::string&) { f.set_resources(std::nullopt); },
                         false}),
    [](const ::testing::TestParamInfo<AvailabilityCase>& param_info) { return param_info.param.name; });

// ---- The bootstrap console ----

TEST_F(BackendBootstrapTest, RunStartsPowerShellInANewConsoleWithTheScript) {
  bootstrap_.run_command();
  spawner_.join_all();
  const auto started = consoles();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, kPowerShell);
  EXPECT_EQ(started[0].arguments,
            (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", script_}));
  EXPECT_EQ(started[0].console, ConsoleMode::kNewConsole);
  EXPECT_FALSE(started[0].waited);
  EXPECT_EQ(*bootstrap_.script_path(), script_);
}

TEST_F(BackendBootstrapTest, WithoutSystemRootPowerShellComesFromTheDefaultSystemFolder) {
  env_.unset("SystemRoot");
  bootstrap_.run_backend_bootstrap(script_);
  ASSERT_EQ(processes_.starts().size(), 1u);
  EXPECT_EQ(processes_.starts()[0].program, "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST_F(BackendBootstrapTest, PowerShellComesFromTheSystemFolderNamedBySystemRoot) {
  env_.set("SystemRoot", "D:\\Windows");
  processes_.install("D:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", sim::SimProgram{});
  bootstrap_.run_backend_bootstrap(script_);
  ASSERT_EQ(processes_.starts().size(), 1u);
  EXPECT_EQ(processes_.starts()[0].program, "D:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_TRUE(processes_.starts()[0].started);
}

TEST_F(BackendBootstrapTest, ASecondPressWhileTheConsoleIsOpenStartsNothingAndOneAfterItClosedDoes) {
  bootstrap_.run_command();
  spawner_.join_all();
  bootstrap_.run_command();
  spawner_.join_all();
  EXPECT_EQ(consoles().size(), 1u);
  EXPECT_TRUE(processes_.child_running(0));

  processes_.exit_child(0);                    // the user closes the console
  EXPECT_FALSE(processes_.child_released(0));  // its handles stay open until replaced
  bootstrap_.run_command();
  spawner_.join_all();
  EXPECT_EQ(consoles().size(), 2u);
  EXPECT_TRUE(processes_.child_released(0));
  EXPECT_TRUE(processes_.child_running(1));
}

TEST_F(BackendBootstrapTest, ManyPressesAtOnceOpenOneConsole) {
  // Starting a console takes a moment; presses meanwhile wait for the check.
  processes_.install(kPowerShell, sim::SimProgramBehaviour([](const ProcessSpec&) {
                       std::this_thread::sleep_for(std::chrono::milliseconds(20));
                       return sim::SimProgram{};
                     }));
  for (int i = 0; i < 8; ++i) bootstrap_.run_command();
  spawner_.join_all();
  EXPECT_EQ(consoles().size(), 1u);
  EXPECT_EQ(processes_.children(), 1u);
}

TEST_F(BackendBootstrapTest, AnExitQuestionThatFailsCountsAsEnded) {
  bootstrap_.run_backend_bootstrap(script_);
  processes_.fail_exit_queries(true);
  bootstrap_.run_backend_bootstrap(script_);
  EXPECT_EQ(consoles().size(), 2u);
}

TEST_F(BackendBootstrapTest, APowerShellThatCannotStartLeavesTheSlotEmpty) {
  bootstrap_.run_backend_bootstrap(script_);
  processes_.exit_child(0);
  processes_.install(kPowerShell, sim::SimProgram{.startable = false});
  bootstrap_.run_backend_bootstrap(script_);
  EXPECT_TRUE(processes_.child_released(0));
  processes_.install(kPowerShell, sim::SimProgram{});
  bootstrap_.run_backend_bootstrap(script_);  // the empty slot does not block
  EXPECT_EQ(consoles().size(), 3u);
  EXPECT_EQ(processes_.children(), 2u);
}

TEST_F(BackendBootstrapTest, AHolderThatFailedLeavesTheSlotUnusable) {
  processes_.install(kPowerShell, sim::SimProgramBehaviour([](const ProcessSpec&) -> sim::SimProgram {
                       throw std::runtime_error("out of handles");
                     }));
  EXPECT_THROW(bootstrap_.run_backend_bootstrap(script_), std::runtime_error);
  processes_.install(kPowerShell, sim::SimProgram{});
  bootstrap_.run_backend_bootstrap(script_);
  EXPECT_TRUE(processes_.starts().empty());
}

// ---- The enable sequence ----

struct EnableCase {
  std::string name;
  sim::SimProgram change;
  sim::SimProgram run;
  bool task_run;
  bool failure_flag;
};

class BackendEnableTest : public BackendBootstrapTest, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(BackendEnableTest, ChangeThenBatterySettingsThenRunOrTheFailureFlag) {
  const auto& c = GetParam();
  processes_.install(kSchtasks, sim::SimProgramBehaviour([&c](const ProcessSpec& request) {
                       return request.arguments.at(0) == "/Change" ? c.change : c.run;
                     }));
  bootstrap_.enable_command();
  spawner_.join_all();

  const auto starts = processes_.starts();
  std::vector<std::vector<std::string>> expected{
      {"/Change", "/TN", "Orvex Edge Widget", "/ENABLE"},
      {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
       "$t = Get-ScheduledTask -TaskName 'Orvex Edge Widget' -ErrorAction Stop; "
       "$t.Settings.DisallowStartIfOnBatteries = $false; $t.Settings.StopIfGoingOnBatteries = $false; "
       "Set-ScheduledTask -InputObject $t | Out-Null"}};
  std::vector<std::string> programs{kSchtasks, kPowerShell};
  if (c.task_run) {
    expected.push_back({"/Run", "/TN", "Orvex Edge Widget"});
    programs.push_back(kSchtasks);
  }
  ASSERT_EQ(starts.size(), expected.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(starts[i].program, programs[i]);
    EXPECT_EQ(starts[i].arguments, expected[i]);
    EXPECT_EQ(starts[i].console, ConsoleMode::kNoWindow);
    EXPECT_TRUE(starts[i].waited);
  }
  EXPECT_EQ(page_scripts(), c.failure_flag ? std::vector<std::string>{std::string(kTaskEnableFailedScript)}
                                           : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackendEnableTest,
    ::testing::Values(EnableCase{"ChangeSucceeds", {}, {}, true, false},
                      EnableCase{"ChangeSucceedsRunFails", {}, {.exit_code = 1}, true, false},
                      EnableCase{"ChangeRefused", {.exit_code = 1}, {}, false, true},
                      EnableCase{"SchtasksMissing", {.startable = false}, {}, false, true},
                      EnableCase{"ChangeNeverEnds", {.hangs = true}, {}, false, true}),
    [](const ::testing::TestParamInfo<EnableCase>& param_info) { return param_info.param.name; });

TEST_F(BackendBootstrapTest, AFailingBatteryStepDoesNotStopTheRun) {
  processes_.install(kSchtasks, sim::SimProgram{});
  processes_.install(kPowerShell, sim::SimProgram{.exit_code = 1});
  bootstrap_.run_enable_sequence();
  ASSERT_EQ(processes_.starts().size(), 3u);
  EXPECT_EQ(processes_.starts()[2].arguments.at(0), "/Run");
}

TEST_F(BackendBootstrapTest, TwoQuickPressesRunTwoSequences) {
  processes_.install(kSchtasks, sim::SimProgram{.exit_code = 1});
  bootstrap_.enable_command();
  bootstrap_.enable_command();
  spawner_.join_all();
  EXPECT_EQ(processes_.starts().size(), 4u);
  EXPECT_EQ(page_scripts().size(), 2u);
}

TEST_F(BackendBootstrapTest, AFailedChangeWithoutAKioskWindowSetsNothing) {
  processes_.install(kSchtasks, sim::SimProgram{.exit_code = 1});
  shell_.destroy("main");
  bootstrap_.run_enable_sequence();
  EXPECT_EQ(processes_.starts().size(), 2u);
}

// ---- The script this repository installs ----

TEST_F(BackendBootstrapTest, TheRepositoryCarriesTheScriptWhereTheShellLooksAndItRegistersTheSameTask) {
  folders_.set_resources(std::string(ORVEX_SOURCE_DIR));
  ASSERT_TRUE(bootstrap_.setup_available());
  const std::string script = test::read_file(*bootstrap_.script_path());
  EXPECT_NE(script.find("$TaskName = '" + std::string(kBackendTaskName) + "'"), std::string::npos);
  EXPECT_NE(script.find("Join-Path $env:LOCALAPPDATA 'Orvex'"), std::string::npos);
  EXPECT_NE(script.find("'setup.log'"), std::string::npos);
}

}  // namespace
}  // namespace orvex
