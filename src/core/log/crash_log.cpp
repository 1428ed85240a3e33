#include "core/log/crash_log.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/identity/identity.h"
#include "core/log/timestamp.h"

namespace orvex {
namespace {

// Set while this thread is inside log_line, so that a crash handler that
// fires in the middle of a line writes without waiting for the lock that its
// own thread holds.
thread_local bool t_writing_line = false;

// Takes the lock within the limit, or returns without it. Polls try_lock
// rather than using timed_mutex::try_lock_for: that waits through
// pthread_mutex_clocklock, which ThreadSanitizer does not follow, so every
// later unlock looked unbalanced and real races in the log would drown.
std::unique_lock<std::mutex> lock_within(std::mutex& mutex, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex, std::try_to_lock);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::microseconds(50);
  while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(1000));
    (void)lock.try_lock();
  }
  return lock;
}

}  // namespace

std::string escape_log_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      const auto code = static_cast<unsigned char>(text[i + 1]);
      out += "\\u00";
      out.push_back(kHex[code >> 4]);
      out.push_back(kHex[code & 0x0F]);
      ++i;
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

std::string format_log_line(FileTime time, std::string_view tag, std::string_view message) {
  std::string line;
  line.reserve(40 + tag.size() + message.size());
  line += '[';
  line += format_utc_timestamp(time);
  line += "] v";
  line += identity::kVersion;
  line += ' ';
  line += escape_log_text(tag);
  line += ' ';
  line += escape_log_text(message);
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
    const auto lock = lock_within(write_mutex_, std::chrono::seconds(2));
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
