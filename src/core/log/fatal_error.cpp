#include "core/log/fatal_error.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace orvex {
namespace {

// Process-wide state of the hook. panic_logging is set while a PANIC line is
// being written, so a failure inside the hook (or a second failure elsewhere)
// goes straight to the previous handler: no second line, no loop.
std::atomic<bool> panic_logging{false};
std::atomic<LogSink*> hook_log{nullptr};
std::atomic<bool> main_thread_known{false};
std::thread::id main_thread_id;
std::terminate_handler previous_terminate = nullptr;
std::mutex previous_handler_mutex;
PreviousFailureHandler previous_handler;

thread_local std::string t_thread_name;

void report_to_stderr(const std::string& thread_name, const Failure& failure) {
  std::string text = "thread '" + thread_name + "' failed";
  if (failure.place) {
    text += " at " + failure.place->file + ":" + std::to_string(failure.place->line) + ":" +
            std::to_string(failure.place->column);
  }
  text += ":\n" + failure.message.value_or("(no message)") + "\n";
  std::fputs(text.c_str(), stderr);
}

void call_previous_handler(const std::string& thread_name, const Failure& failure) noexcept {
  try {
    PreviousFailureHandler handler;
    {
      std::lock_guard lock(previous_handler_mutex);
      handler = previous_handler;
    }
    if (handler) {
      handler(thread_name, failure);
    } else {
      report_to_stderr(thread_name, failure);
    }
  } catch (...) {
  }
}

[[noreturn]] void terminate_with_hook() {
  report_failure(failure_from(std::current_exception()));
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

SourcePlace SourcePlace::from(const std::source_location& location) {
  return {location.file_name(), location.line(), location.column()};
}

void fatal_error(const std::string& message, std::source_location location) {
  throw FatalError(message, SourcePlace::from(location));
}

void install_fatal_error_hook(LogSink& log) {
  hook_log.store(&log);
  main_thread_id = std::this_thread::get_id();
  main_thread_known.store(true);
  std::terminate_handler before = std::set_terminate(terminate_with_hook);
  if (before != terminate_with_hook) previous_terminate = before;
}

void set_previous_failure_handler(PreviousFailureHandler handler) {
  std::lock_guard lock(previous_handler_mutex);
  previous_handler = std::move(handler);
}

Failure failure_from(const std::exception_ptr& error) {
  Failure failure;
  if (!error) return failure;
  try {
    std::rethrow_exception(error);
  } catch (const FatalError& fatal) {
    failure.message = fatal.what();
    failure.place = fatal.place();
  } catch (const std::exception& other) {
    const std::string text = other.what();
    if (!text.empty()) failure.message = text;
  } catch (...) {
  }
  return failure;
}

std::string panic_message(std::string_view thread_name, const Failure& failure) {
  std::string message = "in thread `";
  message += thread_name;
  message += "`: ";
  message += failure.message.value_or("(no message)");
  if (failure.place) {
    message += " at " + failure.place->file + ":" + std::to_string(failure.place->line) + ":" +
               std::to_string(failure.place->column);
  }
  return message;
}

void report_failure(const Failure& failure) noexcept {
  std::string name;
  try {
    name = current_thread_name();
  } catch (...) {
  }
  if (!panic_logging.exchange(true)) {
    if (LogSink* log = hook_log.load()) {
      try {
        log->log_line(tag::kPanic, panic_message(name, failure));
      } catch (...) {
      }
    }
    panic_logging.store(false);
  }
  call_previous_handler(name, failure);
}

std::string current_thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  if (main_thread_known.load() && std::this_thread::get_id() == main_thread_id) return "main";
  return "unnamed";
}

void set_current_thread_name(std::string name) { t_thread_name = std::move(name); }

bool panic_logging_active() { return panic_logging.load(); }

}  // namespace orvex
