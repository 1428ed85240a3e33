// The single-instance claim over a Unix socket. (The message itself is the
// core's launch payload, tested and fuzzed there.)
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/gtk/unix_single_instance.h"
#include "tests/support/temp_dir.h"

namespace orvex::gtk {
namespace {

using test::TempDir;

// Runs the GLib default context until the condition holds or the time passes.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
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

// ---- The folder of the lock and the socket without XDG_RUNTIME_DIR ----

constexpr uid_t kNobody = 65534;

mode_t mode_of(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(RuntimeFolder, OnlyAPrivateFolderOfThisUserIsUsed) {
  struct Case {
    std::string name;
    std::function<void(const std::string& folder, const std::string& beside)> arrange;
    std::string refusal;  // empty: the folder is used
    bool needs_root = false;
  };
  const std::vector<Case> cases = {
      {"missing: created 0700", [](const std::string&, const std::string&) {}, ""},
      {"this user's, 0700", [](const std::string& f, const std::string&) { ::mkdir(f.c_str(), 0700); }, ""},
      {"open to everyone (another user made it 0777)",
       [](const std::string& f, const std::string&) {
         ::mkdir(f.c_str(), 0700);
         ::chmod(f.c_str(), 0777);
       },
       "other users may use it (mode 0777)"},
      {"open to the group",
       [](const std::string& f, const std::string&) {
         ::mkdir(f.c_str(), 0700);
         ::chmod(f.c_str(), 0750);
       },
       "other users may use it (mode 0750)"},
      {"owned by another user",
       [](const std::string& f, const std::string&) {
         ::mkdir(f.c_str(), 0700);
         ASSERT_EQ(::chown(f.c_str(), kNobody, kNobody), 0);
       },
       "it belongs to user 65534", true},
      {"a link to a private folder",
       [](const std::string& f, const std::string& beside) {
         ::mkdir(beside.c_str(), 0700);
         ASSERT_EQ(::symlink(beside.c_str(), f.c_str()), 0);
       },
       "it is a symbolic link"},
      {"a file", [](const std::string& f, const std::string&) { test::write_file(f, "x"); },
       "it is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    TempDir dir;
    const std::string folder = dir.file("orvex-" + std::to_string(::getuid()));
    c.arrange(folder, dir.file("elsewhere"));
    const mode_t before = mode_of(folder);
    const RuntimeFolder result = private_folder(folder, ::getuid());
    if (c.refusal.empty()) {
      EXPECT_EQ(result.path, folder);
      EXPECT_EQ(mode_of(folder), 0700u);
    } else {
      EXPECT_EQ(result.path, std::nullopt);
      EXPECT_EQ(result.refusal, "the single-instance folder " + folder + " is not used: " + c.refusal +
                                    "; this launch runs without the single-instance check");
      EXPECT_EQ(mode_of(folder), before) << "someone else's folder is left as it is";
    }
  }
}

// Another user made the fallback folder open to all, holds the lock and
// listens: the shell does not hand its launch to them.
TEST(RuntimeFolder, ASquatterInTheTemporaryFolderReceivesNothing) {
  TempDir dir;
  const std::string folder = dir.path() + "/orvex-" + std::to_string(::getuid());
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  UnixSingleInstance squatter(folder, "com.lanterbrook.orvex");
  std::atomic<int> stolen{0};
  ASSERT_EQ(squatter.claim({{}, "/"}, [&](const LaunchRequest&) { ++stolen; }),
            SingleInstance::Claim::kFirst);

  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved_runtime =
      runtime ? std::optional<std::string>(runtime) : std::nullopt;
  const char* tmp = std::getenv("TMPDIR");
  const std::optional<std::string> saved_tmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  const RuntimeFolder chosen = runtime_folder();
  if (saved_runtime) ::setenv("XDG_RUNTIME_DIR", saved_runtime->c_str(), 1);
  if (saved_tmp)
    ::setenv("TMPDIR", saved_tmp->c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  EXPECT_EQ(chosen.path, std::nullopt);
  EXPECT_NE(chosen.refusal.find("other users may use it (mode 0777)"), std::string::npos) << chosen.refusal;
  UnixSingleInstance shell(chosen.path.value_or(""), "com.lanterbrook.orvex");
  EXPECT_EQ(shell.claim({{"--secret"}, "/home"}, [](const LaunchRequest&) {}), SingleInstance::Claim::kFirst);
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(stolen.load(), 0);
}

// ---- Later launches that connect and send nothing ----

int threads_of_this_process() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// True when the shell has closed its side of the connection.
bool closed_by_the_shell(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// A connection that sends nothing; -1 when the shell's queue is full.
int connect_to(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(UnixSingleInstance, IdlePeersNeitherHoldUpTheMainLoopNorStartThreads) {
  TempDir dir;
  // A long read bound, so that the main loop's task has no reason to be late.
  UnixSingleInstance first(dir.path(), "com.example.test", std::chrono::seconds(20));
  std::vector<LaunchRequest> received;
  ASSERT_EQ(first.claim({{}, "/"}, [&](const LaunchRequest& r) { received.push_back(r); }),
            SingleInstance::Claim::kFirst);
  const int threads_before = threads_of_this_process();

  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(connect_to(first.socket_path()));
    ASSERT_GE(idle.back(), 0);
  }
  // The main loop's own work runs while the idle peers are still waited for.
  std::atomic<bool> task_ran{false};
  std::vector<bool> closed_when_task_ran;
  using Task = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task([&] {
        for (const int fd : idle) closed_when_task_ran.push_back(closed_by_the_shell(fd));
        task_ran = true;
      }),
      [](gpointer data) { delete static_cast<Task*>(data); });
  ASSERT_TRUE(pump_until([&] { return task_ran.load(); }));
  EXPECT_EQ(closed_when_task_ran, std::vector<bool>(3, false));

  // A real later launch still hands over while they wait.
  auto later = std::async(std::launch::async, [&] {
    UnixSingleInstance second(dir.path(), "com.example.test");
    return second.claim({{"--from-later"}, "/w"}, [](const LaunchRequest&) {});
  });
  ASSERT_TRUE(pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(later.get(), SingleInstance::Claim::kHandedOver);
  EXPECT_EQ(received.at(0).arguments, std::vector<std::string>{"--from-later"});

  // Many more idle peers start no thread: one reader serves them all.
  for (int i = 0; i < 30; ++i) idle.push_back(connect_to(first.socket_path()));
  EXPECT_LE(threads_of_this_process(), threads_before);
  for (const int fd : idle) {
    if (fd >= 0) ::close(fd);
  }
}

TEST(UnixSingleInstance, AnIdlePeerIsLetGoAfterTheReadBound) {
  TempDir dir;
  UnixSingleInstance first(dir.path(), "com.example.test", std::chrono::milliseconds(100));
  ASSERT_EQ(first.claim({{}, "/"}, [](const LaunchRequest&) {}), SingleInstance::Claim::kFirst);
  const int fd = connect_to(first.socket_path());
  ASSERT_GE(fd, 0);
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10'000), 1);
  EXPECT_TRUE(closed_by_the_shell(fd));
  ::close(fd);
}

}  // namespace
}  // namespace orvex::gtk
