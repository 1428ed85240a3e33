// The crash log: one small human-readable file, opened, appended to and
// closed for every line, with a single rotation step above 64 KiB.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/log/log_sink.h"
#include "core/ports/clock.h"
#include "core/ports/files.h"
#include "core/ports/folders.h"

namespace orvex {

inline constexpr std::uint64_t kCrashLogRotateAbove = 65536;

class CrashLog final : public LogSink {
 public:
  CrashLog(const Folders& folders, Files& files, Clock& clock);

  // Full path of "crash.log", or nothing when the log folder is unknown.
  std::optional<std::string> path() const;
  std::optional<std::string> folder() const;

  void log_line(std::string_view tag, std::string_view message) noexcept override;

 private:
  void write_line(const std::string& log_path, std::string_view tag, std::string_view message);

  const Folders& folders_;
  Files& files_;
  Clock& clock_;
  // Serialises this process's writers so that lines never interleave.
  std::mutex write_mutex_;
};

// The line without its line feed: "[<timestamp>] v<version> <tag> <message>",
// tag and message passed through escape_log_text.
std::string format_log_line(FileTime time, std::string_view tag, std::string_view message);

// Every control character as a visible escape, so that one call is always
// one physical line whatever the text holds (a saved setting, a page's
// argument, an error text): line feed, carriage return and tab as "\n",
// "\r" and "\t", the other C0 controls and DEL as "\x1B", the C1 controls
// (U+0080 to U+009F, written as UTF-8) as "\u0085". Everything else,
// backslashes included, is kept as it is.
std::string escape_log_text(std::string_view text);

}  // namespace orvex
