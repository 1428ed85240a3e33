// The nudge: which of the three backend states the machine is in, what it
// starts, what it tells the page, and when.
#include "core/backend/backend_nudge.h"

#include <gtest/gtest.h>

#include "core/backend/backend_task.h"
#include "tests/support/recording_log.h"
#include "tests/unit/backend/backend_fixture.h"

namespace orvex {
namespace {

using test::kSchtasks;

std::string task_xml(bool settings_enabled, bool trigger_enabled, bool with_settings = true) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      "  <RegistrationInfo><URI>\\Orvex Edge Widget</URI></RegistrationInfo>\r\n"
      "  <Triggers>\r\n    <LogonTrigger>\r\n      <Enabled>" +
      std::string(trigger_enabled ? "true" : "false") +
      "</Enabled>\r\n    </LogonTrigger>\r\n  </Triggers>\r\n";
  if (with_settings) {
    xml +=
        "  <Settings>\r\n    <DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries>\r\n    <Enabled>" +
        std::string(settings_enabled ? "true" : "false") + "</Enabled>\r\n  </Settings>\r\n";
  }
  xml +=
      "  <Actions Context=\"Author\"><Exec><Command>C:\\Program Files\\Orvex Backend\\backend.exe</Command>"
      "</Exec></Actions>\r\n</Task>\r\n";
  return xml;
}

enum class Encoding { kUtf8, kUtf16 };

std::string encoded(const std::string& xml, Encoding encoding) {
  return encoding == Encoding::kUtf8 ? xml : test::utf16le_with_bom(test::widen_ascii(xml));
}

struct Outcome {
  std::vector<std::string> page_scripts;
  std::size_t schtasks_runs = 0;
  bool task_run = false;
  double run_after_seconds = -1;  // virtual seconds from the nudge's start to "/Run"
  int checks = 0;
};

class BackendNudgeTest : public test::BackendFixture {
 protected:
  Outcome nudge(std::uint16_t port = 3030) {
    const FileTime start = clock_.now();
    BackendNudge(processes_, net_, holders_, clock_, shell_, env_).run(port);
    Outcome outcome;
    outcome.page_scripts = page_scripts();
    const auto runs = processes_.starts_of(kSchtasks);
    outcome.schtasks_runs = runs.size();
    for (const auto& run : runs) {
      EXPECT_EQ(run.console, ConsoleMode::kNoWindow);
      EXPECT_TRUE(run.waited);
      if (!run.arguments.empty() && run.arguments[0] == "/Run") {
        EXPECT_EQ(run.arguments, (std::vector<std::string>{"/Run", "/TN", "Orvex Edge Widget"}));
        outcome.task_run = true;
        outcome.run_after_seconds = seconds_since(start, run.at);
      }
    }
    outcome.checks = net_.checks(3030);
    return outcome;
  }
  test::RecordingLog log_;
  PortHolderCheck holders_{net_, log_};

  void task_query_answers(int exit_code, std::string output) {
    processes_.install(kSchtasks, sim::SimProgramBehaviour([exit_code, output](const ProcessSpec& request) {
                         if (request.arguments.at(0) == "/Query")
                           return sim::SimProgram{.exit_code = exit_code, .output = output};
                         return sim::SimProgram{};
                       }));
  }
};

TEST_F(BackendNudgeTest, TheQueryAsksForTheTaskAsXmlWithItsOutputCaptured) {
  task_query_answers(0, task_xml(true, true));
  net_.set_port(3030, sim::SimPort::kListening);
  nudge();
  const auto runs = processes_.starts_of(kSchtasks);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, kSchtasks);
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"/Query", "/TN", "Orvex Edge Widget", "/XML"}));
  EXPECT_TRUE(runs[0].capture_output);
}

TEST_F(BackendNudgeTest, AnotherBackendPortStartsNothingChecksNothingAndSetsNoFlag) {
  processes_.install(kSchtasks, sim::SimProgram{.exit_code = 1});
  const auto outcome = nudge(3031);
  EXPECT_EQ(outcome.schtasks_runs, 0u);
  EXPECT_EQ(outcome.checks, 0);
  EXPECT_TRUE(outcome.page_scripts.empty());
  EXPECT_TRUE(processes_.starts().empty());
}

struct UnregisteredCase {
  std::string name;
  bool schtasks_present;
  sim::SimPort port;
  std::vector<std::string> scripts;
};

class BackendNudgeUnregisteredTest : public BackendNudgeTest,
                                     public ::testing::WithParamInterface<UnregisteredCase> {};

TEST_P(BackendNudgeUnregisteredTest, ATaskThatIsNotThereIsReportedOnlyWhenNothingListens) {
  const auto& c = GetParam();
  if (c.schtasks_present) task_query_answers(1, "ERROR: The system cannot find the file specified.\r\n");
  net_.set_port(3030, c.port);
  const auto outcome = nudge();
  EXPECT_EQ(outcome.page_scripts, c.scripts);
  EXPECT_EQ(outcome.checks, 1);
  EXPECT_FALSE(outcome.task_run);
}

const std::vector<std::string> kAbsent{std::string(kBackendAbsentScript)};
const std::vector<std::string> kDisabled{std::string(kTaskDisabledScript)};

INSTANTIATE_TEST_SUITE_P(
    Cases, BackendNudgeUnregisteredTest,
    ::testing::Values(UnregisteredCase{"QueryFailsNothingListens", true, sim::SimPort::kRefusing, kAbsent},
                      UnregisteredCase{"QueryFailsBackendRunsAnyway", true, sim::SimPort::kListening, {}},
                      UnregisteredCase{"SchtasksMissingNothingListens", false, sim::SimPort::kRefusing,
                                       kAbsent},
                      UnregisteredCase{"SchtasksMissingSilentPort", false, sim::SimPort::kSilent, kAbsent}),
    [](const ::testing::TestParamInfo<UnregisteredCase>& param_info) { return param_info.param.name; });

struct RegisteredCase {
  std::string name;
  std::string xml;
  sim::SimPort port;
  int listening_from_check;  // 0: never
  std::vector<std::string> scripts;
  bool task_run;
  double run_after_seconds;
  int checks;
};

class BackendNudgeRegisteredTest
    : public BackendNudgeTest,
      public ::testing::WithParamInterface<std::tuple<RegisteredCase, Encoding>> {};

TEST_P(BackendNudgeRegisteredTest, ARegisteredTaskIsRunOrReportedTheSameWayInEitherEncoding) {
  const auto& [c, encoding] = GetParam();
  task_query_answers(0, encoded(c.xml, encoding));
  net_.set_port(3030, c.port);
  if (c.listening_from_check > 0)
    net_.change_after_checks(3030, c.listening_from_check - 1, sim::SimPort::kListening);
  const auto outcome = nudge();
  EXPECT_EQ(outcome.page_scripts, c.scripts);
  EXPECT_EQ(outcome.task_run, c.task_run);
  if (c.task_run) {
    EXPECT_DOUBLE_EQ(outcome.run_after_seconds, c.run_after_seconds);
  }
  EXPECT_EQ(outcome.checks, c.checks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackendNudgeRegisteredTest,
    ::testing::Combine(
        ::testing::Values(
            RegisteredCase{
                "EnabledAndListening", task_xml(true, true), sim::SimPort::kListening, 0, {}, false, 0, 1},
            RegisteredCase{"ListeningByTheFourthCheckIsNeverRun",
                           task_xml(true, true),
                           sim::SimPort::kRefusing,
                           4,
                           {},
                           false,
                           0,
                           4},
            RegisteredCase{"ListeningByTheSecondCheck",
                           task_xml(true, true),
                           sim::SimPort::kRefusing,
                           2,
                           {},
                           false,
                           0,
                           2},
            RegisteredCase{
                "NothingComesUpRefused", task_xml(true, true), sim::SimPort::kRefusing, 0, {}, true, 8, 4},
            RegisteredCase{"WorstCaseEveryCheckTimesOut",
                           task_xml(true, true),
                           sim::SimPort::kSilent,
                           0,
                           {},
                           true,
                           16,
                           4},
            RegisteredCase{"ListeningOnlyAfterTheFourthCheck",
                           task_xml(true, true),
                           sim::SimPort::kRefusing,
                           5,
                           {},
                           true,
                           8,
                           4},
            RegisteredCase{"ATriggerSwitchedOffDoesNotCount",
                           task_xml(true, false),
                           sim::SimPort::kRefusing,
                           0,
                           {},
                           true,
                           8,
                           4},
            RegisteredCase{"NoSettingsBlockReadsAsSwitchedOn",
                           task_xml(false, false, false),
                           sim::SimPort::kRefusing,
                           0,
                           {},
                           true,
                           8,
                           4},
            RegisteredCase{"SwitchedOffNothingListens", task_xml(false, true), sim::SimPort::kRefusing, 0,
                           kDisabled, false, 0, 1},
            RegisteredCase{"SwitchedOffButListening",
                           task_xml(false, true),
                           sim::SimPort::kListening,
                           0,
                           {},
                           false,
                           0,
                           1}),
        ::testing::Values(Encoding::kUtf8, Encoding::kUtf16)),
    [](const ::testing::TestParamInfo<std::tuple<RegisteredCase, Encoding>>& param_info) {
      return std::get<0>(param_info.param).name +
             (std::get<1>(param_info.param) == Encoding::kUtf8 ? "Utf8" : "Utf16");
    });

TEST_F(BackendNudgeTest, ChecksAreTwoSecondsApartOnTheLoopbackBackendPort) {
  task_query_answers(0, task_xml(true, true));
  const FileTime start = clock_.now();
  nudge();
  std::vector<double> at;
  for (const auto time : net_.check_times(3030)) at.push_back(seconds_since(start, time));
  EXPECT_EQ(at, (std::vector<double>{0, 2, 4, 6}));
  for (const auto& entry : trace_.entries_of("net")) EXPECT_EQ(entry.rfind("check 127.0.0.1:3030 ", 0), 0u);
}

TEST_F(BackendNudgeTest, InvalidOutputStillReadsAsAnEnabledTask) {
  task_query_answers(0, "\xFF\xFE\x00");
  EXPECT_TRUE(nudge().task_run);
}

TEST_F(BackendNudgeTest, AQueryThatNeverAnswersStartsAndReportsNothing) {
  processes_.install(kSchtasks, sim::SimProgram{.hangs = true});
  const FileTime start = clock_.now();
  const auto outcome = nudge();
  EXPECT_EQ(outcome.schtasks_runs, 1u);
  EXPECT_TRUE(outcome.page_scripts.empty());
  EXPECT_EQ(outcome.checks, 0);
  EXPECT_DOUBLE_EQ(seconds_since(start, clock_.now()), 60);
}

TEST_F(BackendNudgeTest, AFailedRunIsIgnored) {
  processes_.install(kSchtasks, sim::SimProgramBehaviour([](const ProcessSpec& request) {
                       if (request.arguments.at(0) == "/Query")
                         return sim::SimProgram{.output = task_xml(true, true)};
                       return sim::SimProgram{.exit_code = 1};
                     }));
  const auto outcome = nudge();
  EXPECT_TRUE(outcome.task_run);
  EXPECT_TRUE(outcome.page_scripts.empty());
}

TEST_F(BackendNudgeTest, WithoutAKioskWindowTheFlagIsSimplyNotSet) {
  processes_.install(kSchtasks, sim::SimProgram{.exit_code = 1});
  shell_.destroy("main");
  const auto outcome = nudge();
  EXPECT_EQ(outcome.checks, 1);
  EXPECT_TRUE(outcome.page_scripts.empty());
}

TEST_F(BackendNudgeTest, SchtasksComesFromTheSystemFolderNamedBySystemRoot) {
  env_.set("SystemRoot", "E:\\Win");
  processes_.install("E:\\Win\\System32\\schtasks.exe", sim::SimProgram{.exit_code = 1});
  processes_.install(kSchtasks, sim::SimProgram{.output = task_xml(true, true)});
  nudge();
  EXPECT_EQ(processes_.starts_of("E:\\Win\\System32\\schtasks.exe").size(), 1u);
  EXPECT_TRUE(processes_.starts_of(kSchtasks).empty());
  EXPECT_EQ(page_scripts(), kAbsent);
}

TEST_F(BackendNudgeTest, SetUpRunsTheNudgeOnAnUnnamedThread) {
  processes_.install(kSchtasks, sim::SimProgram{.exit_code = 1});
  BackendNudge nudge(processes_, net_, holders_, clock_, shell_, env_);
  start_backend_nudge(nudge, 3030, spawner_);
  spawner_.join_all();
  EXPECT_EQ(page_scripts(), kAbsent);
  EXPECT_TRUE(thread_names_.names().empty());
}

}  // namespace
}  // namespace orvex

namespace orvex {
namespace {

// A program of another user listening on the port is not the backend: the
// task is still started, and a missing or switched-off task still reported.
TEST_F(BackendNudgeTest, APortHeldByAnotherUserIsNotTheBackendListening) {
  task_query_answers(0, task_xml(true, true));
  net_.set_port(3030, sim::SimPort::kListening);
  net_.set_holder(3030, PortHolder::kAnotherUser);
  const auto outcome = nudge();
  EXPECT_TRUE(outcome.task_run);
  EXPECT_DOUBLE_EQ(outcome.run_after_seconds, 8);
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"backend port 3030 is held by another user"}));
}

TEST_F(BackendNudgeTest, ASwitchedOffTaskIsReportedWhileAnotherUserHoldsThePort) {
  task_query_answers(0, task_xml(false, true));
  net_.set_port(3030, sim::SimPort::kListening);
  net_.set_holder(3030, PortHolder::kAnotherUser);
  EXPECT_EQ(nudge().page_scripts, kDisabled);
}

}  // namespace
}  // namespace orvex
