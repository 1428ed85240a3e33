// The Linux implementations of the process and loopback ports, against the
// real system.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_net.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_system.h"
#include "tests/support/temp_dir.h"

namespace orvex::posix {
namespace {

using std::chrono::milliseconds;

// A package upgrade while the shell runs: the program file is replaced by a
// rename, and the kernel then names the running one "<path> (deleted)". The
// path the shell reports (and writes into its sign-in entry) is still the
// installed one. This test runs a copy of its own program, which waits until
// the copy was replaced and then reports what executable() says.
TEST(XdgFolders, TheExecutableIsNamedWithoutTheDeletedMarkAfterAnUpgrade) {
  if (const char* report = std::getenv("ORVEX_TEST_REPORT_EXECUTABLE")) {
    const std::string go = std::string(report) + ".go";
    for (int i = 0; i < 200 && !std::filesystem::exists(go); ++i)
      std::this_thread::sleep_for(milliseconds(50));
    PosixEnv env;
    std::ofstream(report) << XdgFolders(env).executable().value_or("<nothing>");
    return;
  }
  test::TempDir dir;
  const std::string program = dir.path() + "/orvex";
  const std::string report = dir.path() + "/report";
  std::filesystem::copy_file("/proc/self/exe", program);
  const std::string filter =
      "--gtest_filter=XdgFolders.TheExecutableIsNamedWithoutTheDeletedMarkAfterAnUpgrade";
  const std::string report_variable = "ORVEX_TEST_REPORT_EXECUTABLE=" + report;
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<char*> envp = {const_cast<char*>(report_variable.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  // The upgrade: the new file is written beside it and renamed over it.
  std::filesystem::copy_file("/proc/self/exe", program + ".dpkg-new");
  std::filesystem::rename(program + ".dpkg-new", program);
  std::ofstream(report + ".go") << "go";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(report);
  const std::string reported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(reported, program);
}

TEST(PosixProcesses, RunCapturesOutputAndTheExitCode) {
  PosixProcesses processes;
  const auto outcome = processes.run(
      {"/bin/sh", {"-c", "printf 'out\\n'; printf 'err' >&2; exit 7"}, ConsoleMode::kNoWindow, true},
      milliseconds(5000));
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 7);
  EXPECT_EQ(outcome.output, "out\nerr");
}

TEST(PosixProcesses, AMissingProgramDoesNotStart) {
  PosixProcesses processes;
  const auto outcome =
      processes.run({"/nonexistent/program", {}, ConsoleMode::kNoWindow, false}, milliseconds(1000));
  EXPECT_FALSE(outcome.started);
  EXPECT_FALSE(outcome.exit_code.has_value());
  EXPECT_EQ(processes.start({"/nonexistent/program", {}}), nullptr);
}

TEST(PosixProcesses, AHangingProgramIsLeftRunningAfterTheBound) {
  PosixProcesses processes;
  const auto outcome = processes.run({"/bin/sleep", {"5"}, ConsoleMode::kNoWindow, true}, milliseconds(100));
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.exit_code.has_value());
}

TEST(PosixProcesses, AStartedChildReportsWhenItHasEnded) {
  PosixProcesses processes;
  auto child = processes.start({"/bin/sleep", {"0.5"}, ConsoleMode::kNewConsole});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->has_exited(), false);
  for (int i = 0; i < 500 && child->has_exited() != true; ++i) usleep(10'000);
  EXPECT_EQ(child->has_exited(), true);
}

// Children of this process that have ended and were not waited for.
int zombie_children() {
  int zombies = 0;
  const std::string self = std::to_string(::getpid());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state, parent;
    fields >> state >> parent;
    if (parent == self && state == "Z") ++zombies;
  }
  return zombies;
}

bool within_ten_seconds(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(milliseconds(10));
  return done();
}

TEST(PosixProcesses, EveryChildIsWaitedForWhateverBecameOfItsHandle) {
  PosixProcesses processes;
  // Hand-offs: the handle is dropped at once, the program still starting.
  for (int i = 0; i < 40; ++i) ASSERT_NE(processes.start({"/bin/true", {}}), nullptr);
  // Programs left running after their wait.
  for (int i = 0; i < 10; ++i) {
    EXPECT_FALSE(
        processes.run({"/bin/sleep", {"0.2"}, ConsoleMode::kNoWindow, false}, milliseconds(0)).exit_code);
  }
  // Handles kept until their programs end, asked once, then dropped.
  for (int i = 0; i < 10; ++i) {
    auto child = processes.start({"/bin/sleep", {"0.1"}});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->has_exited(), false);
  }
  EXPECT_TRUE(within_ten_seconds([&] {
    return processes.children_left_to_reap() == 0 && zombie_children() == 0;
  })) << zombie_children()
      << " zombies, " << processes.children_left_to_reap() << " children not waited for";
}

TEST(PosixNet, TellsAListeningLoopbackPortFromAClosedOne) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  const auto port = ntohs(address.sin_port);

  PosixNet net;
  EXPECT_TRUE(net.loopback_listening(port, milliseconds(2000)));
  ::close(server);
  EXPECT_FALSE(net.loopback_listening(port, milliseconds(2000)));
}

}  // namespace
}  // namespace orvex::posix
