#include "platform/posix/posix_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

extern char** environ;

namespace orvex::posix {
namespace {

class Child final : public ChildProcess {
 public:
  Child(pid_t pid, ChildReaper& reaper) : pid_(pid), reaper_(reaper) {}
  ~Child() override {
    // A child still running is left running; the reaper waits for its end.
    if (!exited_) reaper_.adopt(pid_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  std::optional<bool> has_exited() override {
    if (exited_) return true;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
      exited_ = true;
      return true;
    }
    if (result == 0) return false;
    return std::nullopt;
  }

 private:
  pid_t pid_;
  ChildReaper& reaper_;
  bool exited_ = false;
};

// Spawns the program; with out_fd >= 0 its standard output and error go there.
pid_t spawn(const ProcessSpec& request, int out_fd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own: signals meant for the shell do not reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

}  // namespace

ProcessOutcome PosixProcesses::run(const ProcessSpec& request, std::chrono::milliseconds timeout) {
  ProcessOutcome outcome;
  int pipe_fds[2] = {-1, -1};
  if (request.capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return outcome;
  const pid_t pid = spawn(request, request.capture_output ? pipe_fds[1] : -1);
  if (request.capture_output) ::close(pipe_fds[1]);
  if (pid < 0) {
    if (request.capture_output) ::close(pipe_fds[0]);
    return outcome;
  }
  outcome.started = true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto remaining_ms = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
  };
  if (request.capture_output) {
    char buffer[4096];
    for (;;) {
      pollfd poll_fd{pipe_fds[0], POLLIN, 0};
      const int ready = ::poll(&poll_fd, 1, remaining_ms());
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;  // the time is up
      const ssize_t count = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      outcome.output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_fds[0]);
  }
  for (;;) {
    int status = 0;
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    if (result == pid) {
      if (WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        outcome.exit_code = 128 + WTERMSIG(status);
      return outcome;
    }
    if (result < 0 && errno != EINTR) return outcome;
    if (remaining_ms() == 0) {
      reaper_.adopt(pid);  // left running, as the port says
      return outcome;
    }
    ::usleep(10'000);
  }
}

std::unique_ptr<ChildProcess> PosixProcesses::start(const ProcessSpec& request) {
  const pid_t pid = spawn(request, -1);
  if (pid < 0) return nullptr;
  return std::make_unique<Child>(pid, reaper_);
}

}  // namespace orvex::posix
