// The single-instance claim over a Unix socket. (The message itself is the
// core's launch payload, tested and fuzzed there.)
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/gtk/unix_single_instance.h"
#include "tests/support/temp_dir.h"

namespace orvex::gtk {
namespace {

using test::TempDir;

// Runs the GLib default context until the condition holds or 5 s pass.
bool pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(UnixSingleInstance, LaterLaunchHandsItsArgumentsToTheFirst) {
  TempDir dir;
  UnixSingleInstance first(dir.path(), "com.example.test");
  std::vector<LaunchRequest> received;
  ASSERT_EQ(first.claim({{}, "/"}, [&](const LaunchRequest& r) { received.push_back(r); }),
            SingleInstance::Claim::kFirst);

  auto later = std::async(std::launch::async, [&] {
    UnixSingleInstance second(dir.path(), "com.example.test");
    return second.claim({{"--autostart", "a b"}, "/work"}, [](const LaunchRequest&) {});
  });
  ASSERT_TRUE(pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(later.get(), SingleInstance::Claim::kHandedOver);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"--autostart", "a b"}));
  EXPECT_EQ(received[0].working_folder, "/work");
}

TEST(UnixSingleInstance, ReleasedClaimIsTakenByTheNextLaunch) {
  TempDir dir;
  UnixSingleInstance first(dir.path(), "com.example.test");
  ASSERT_EQ(first.claim({{}, "/"}, [](const LaunchRequest&) {}), SingleInstance::Claim::kFirst);
  first.release();
  UnixSingleInstance next(dir.path(), "com.example.test");
  EXPECT_EQ(next.claim({{}, "/"}, [](const LaunchRequest&) {}), SingleInstance::Claim::kFirst);
}

TEST(UnixSingleInstance, AnEndedRunLeavesNoFileAndTheNextLaunchIsFirst) {
  TempDir dir;
  UnixSingleInstance first(dir.path(), "com.example.test");
  ASSERT_EQ(first.claim({{}, "/"}, [](const LaunchRequest&) {}), SingleInstance::Claim::kFirst);
  ASSERT_EQ(::access(dir.file("com.example.test.lock").c_str(), F_OK), 0);
  ASSERT_EQ(::access(dir.file("com.example.test.sock").c_str(), F_OK), 0);
  first.release_and_remove();
  EXPECT_NE(::access(dir.file("com.example.test.lock").c_str(), F_OK), 0);
  EXPECT_NE(::access(dir.file("com.example.test.sock").c_str(), F_OK), 0);

  // The next claim is a real one: a third launch hands over to it.
  std::atomic<int> calls{0};
  UnixSingleInstance next(dir.path(), "com.example.test");
  ASSERT_EQ(next.claim({{}, "/"}, [&](const LaunchRequest&) { ++calls; }), SingleInstance::Claim::kFirst);
  auto later = std::async(std::launch::async, [&] {
    UnixSingleInstance third(dir.path(), "com.example.test");
    return third.claim({{}, "/"}, [](const LaunchRequest&) {});
  });
  ASSERT_TRUE(pump_until([&] { return calls.load() == 1; }));
  EXPECT_EQ(later.get(), SingleInstance::Claim::kHandedOver);
}

TEST(UnixSingleInstance, StaleSocketOfAnEndedInstanceIsReplaced) {
  TempDir dir;
  // A socket file nobody listens on and no lock held: the instance died.
  const std::string path = dir.file("com.example.test.sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  UnixSingleInstance instance(dir.path(), "com.example.test");
  std::atomic<int> calls{0};
  ASSERT_EQ(instance.claim({{}, "/"}, [&](const LaunchRequest&) { ++calls; }), SingleInstance::Claim::kFirst);
  auto later = std::async(std::launch::async, [&] {
    UnixSingleInstance second(dir.path(), "com.example.test");
    return second.claim({{}, "/"}, [](const LaunchRequest&) {});
  });
  ASSERT_TRUE(pump_until([&] { return calls.load() == 1; }));
  EXPECT_EQ(later.get(), SingleInstance::Claim::kHandedOver);
}

}  // namespace
}  // namespace orvex::gtk
