// Starting programs. The program is a full path; arguments are passed one per
// item and quoted by the platform's rules.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

enum class ConsoleMode {
  kNoWindow,    // CREATE_NO_WINDOW
  kNewConsole,  // CREATE_NEW_CONSOLE
};

struct ProcessSpec {
  std::string program;
  std::vector<std::string> arguments;
  ConsoleMode console = ConsoleMode::kNoWindow;
  bool capture_output = false;  // standard output and error, until exit
};

struct ProcessOutcome {
  bool started = false;
  // The exit code; nothing when the program did not start or the wait ended
  // before it exited.
  std::optional<int> exit_code;
  std::string output;  // captured bytes, exactly as written
};

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Asks without waiting: true when it has ended, nothing when the question fails.
  virtual std::optional<bool> has_exited() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts the program and waits for it to end, at most for the timeout
  // (after which the program is left running and the outcome has no code).
  virtual ProcessOutcome run(const ProcessSpec& request, std::chrono::milliseconds timeout) = 0;
  // Starts the program and returns without waiting; null when it cannot start.
  virtual std::unique_ptr<ChildProcess> start(const ProcessSpec& request) = 0;
};

}  // namespace orvex
