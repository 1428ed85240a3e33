#include "platform/posix/posix_system.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace orvex::posix {

std::optional<std::string> PosixEnv::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

FileTime SystemClock::now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto units =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(since_epoch);
  return kUnixEpochAsFileTime + units.count();
}

void SystemClock::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

XdgFolders::XdgFolders(const Env& env, std::optional<std::string> resources)
    : env_(env), resources_(std::move(resources)) {}

std::optional<std::string> XdgFolders::xdg(const char* variable, const char* fallback_below_home) const {
  // The XDG rules: a relative value is invalid and ignored.
  if (auto value = env_.get(variable); value && !value->empty() && value->front() == '/') return value;
  auto home = env_.get("HOME");
  if (!home || home->empty()) return std::nullopt;
  return join_path(*home, fallback_below_home);
}

std::optional<std::string> XdgFolders::log_base() const {
  return xdg("XDG_STATE_HOME", ".local/state");
}

std::optional<std::string> XdgFolders::config_base() const {
  return xdg("XDG_CONFIG_HOME", ".config");
}

std::string XdgFolders::temp() const {
  if (auto value = env_.get("TMPDIR"); value && !value->empty()) return *value;
  return "/tmp";
}

std::optional<std::string> XdgFolders::resources() const {
  return resources_;
}

std::optional<std::string> XdgFolders::executable() const {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::nullopt;
  std::string path(buffer, static_cast<std::size_t>(length));
  // Once the program file was replaced while it runs (a package upgrade
  // renames the new file over it), the kernel names the running one
  // "<path> (deleted)". The copy the user has is the one now at <path>;
  // the suffix itself never belongs in a path handed on (the sign-in entry).
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() <= kDeleted.size() ||
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0) {
    return path;
  }
  struct stat running {};
  struct stat named {};
  // A file whose own name ends so, still the running one.
  if (::stat("/proc/self/exe", &running) == 0 && ::stat(path.c_str(), &named) == 0 &&
      named.st_dev == running.st_dev && named.st_ino == running.st_ino) {
    return path;
  }
  path.resize(path.size() - kDeleted.size());
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return std::nullopt;
  return path;
}

void PosixThreadNames::name_current_thread(std::string_view name) {
  // The kernel keeps 15 bytes of a thread name.
  const std::string short_name(name.substr(0, 15));
  pthread_setname_np(pthread_self(), short_name.c_str());
}

}  // namespace orvex::posix
