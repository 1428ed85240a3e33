#include "core/log/crash_log.h"

#include <chrono>

#include "core/identity/identity.h"
#include "core/log/timestamp.h"

namespace orvex {
namespace {

// Set while this thread is inside log_line, so that a crash handler that
// fires in the middle of a line writes without waiting for the lock that its
// own thread holds.
thread_local bool t_writing_line = false;

}  // namespace

std::string format_log_line(FileTime time, std::string_view tag, std::string_view message) {
  std::string line;
  line.reserve(40 + tag.size() + message.size());
  line += '[';
  line += format_utc_timestamp(time);
  line += "] v";
  line += identity::kVersion;
  line += ' ';
  line += tag;
  line += ' ';
  line += message;
  return line;
}

CrashLog::CrashLog(const Folders& folders, Files& files, Clock& clock)
    : folders_(folders), files_(files), clock_(clock) {}

std::optional<std::string> CrashLog::folder() const {
  auto base = folders_.log_base();
  if (!base || base->empty()) return std::nullopt;
  return join_path(*base, identity::kIdentifier);
}

std::optional<std::string> CrashLog::path() const {
  auto dir = folder();
  if (!dir) return std::nullopt;
  return join_path(*dir, "crash.log");
}

void CrashLog::log_line(std::string_view tag, std::string_view message) noexcept {
  try {
    const auto log_path = path();
    if (!log_path) return;
    if (t_writing_line) {
      write_line(*log_path, tag, message);
      return;
    }
    // A lock held by a thread that crashed must not hang every later writer:
    // after a bounded wait the line is written without it.
    std::unique_lock lock(write_mutex_, std::defer_lock);
    (void)lock.try_lock_for(std::chrono::seconds(2));
    t_writing_line = true;
    write_line(*log_path, tag, message);
    t_writing_line = false;
  } catch (...) {
    t_writing_line = false;
  }
}

void CrashLog::write_line(const std::string& log_path, std::string_view tag, std::string_view message) {
  if (auto dir = folder()) files_.create_directories(*dir);
  if (auto size = files_.file_size(log_path); size && *size > kCrashLogRotateAbove) {
    files_.rename_replace(log_path, log_path + ".1");
  }
  std::string line = format_log_line(clock_.now(), tag, message);
  line += '\n';
  files_.append(log_path, line);
}

}  // namespace orvex
