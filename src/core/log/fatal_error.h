// The fatal-error hook: every unrecoverable failure on any thread becomes one
// PANIC line in the crash log, then goes on to the handler installed before.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/log/log_sink.h"

namespace orvex {

struct SourcePlace {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  static SourcePlace from(const std::source_location& location);
};

struct Failure {
  std::optional<std::string> message;  // nothing: "(no message)"
  std::optional<SourcePlace> place;    // nothing: no location known
};

// An explicit fatal error ("failed to spawn thread", ...), raised as an
// exception so that it ends its own thread through the same path as any other
// failure and keeps the place where it was raised.
class FatalError : public std::runtime_error {
 public:
  FatalError(const std::string& message, SourcePlace place)
      : std::runtime_error(message), place_(std::move(place)) {}
  const SourcePlace& place() const { return place_; }

 private:
  SourcePlace place_;
};

[[noreturn]] void fatal_error(const std::string& message,
                              std::source_location location = std::source_location::current());

// What the handler installed before the hook does with a failure (by default:
// a report on the standard error stream).
using PreviousFailureHandler = std::function<void(const std::string& thread_name, const Failure&)>;

// Installs the hook for the process: keeps the log for PANIC lines, remembers
// the calling thread as the main thread, and chains in front of the
// terminate handler that was installed before.
void install_fatal_error_hook(LogSink& log);
// Replaces the handler the hook chains to (the platform adapter installs its
// own; tests observe the chain).
void set_previous_failure_handler(PreviousFailureHandler handler);

// Runs the hook for one failure on the calling thread: the PANIC line unless
// another failure is being logged, then the previous handler.
void report_failure(const Failure& failure) noexcept;
// The failure carried by an exception (FatalError keeps its place).
Failure failure_from(const std::exception_ptr& error);

// The PANIC message: "in thread `<name>`: <message><location>".
std::string panic_message(std::string_view thread_name, const Failure& failure);

// The calling thread's name for reports: its own name, else "main" for the
// main thread, else "unnamed".
std::string current_thread_name();
void set_current_thread_name(std::string name);

// True while a PANIC line is being written anywhere in the process.
bool panic_logging_active();

}  // namespace orvex
