// Simulated programs. Each program is installed under its full path (matched
// without regard to case, as Windows paths are) with what it does when run:
// start or not, its exit code, its output bytes (any encoding a test needs,
// UTF-16 with a byte-order mark included), how much virtual time it takes, or
// that it never ends. Every start is recorded in the trace and kept with its
// exact program path, argument list and console mode. Programs started
// without waiting stay running until the test says they exit, as a console
// window stays open until the user closes it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/clock.h"
#include "core/ports/processes.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_trace.h"

namespace orvex::sim {

struct SimProgram {
  bool startable = true;
  int exit_code = 0;
  std::string output;  // standard output and error, as bytes
  std::chrono::milliseconds run_time{0};
  bool hangs = false;  // never ends by itself
};

// Decides per start, from the arguments, what the program does.
using SimProgramBehaviour = std::function<SimProgram(const ProcessSpec& spec)>;

struct SimStart {
  std::string program;
  std::vector<std::string> arguments;
  ConsoleMode console = ConsoleMode::kNoWindow;
  bool capture_output = false;
  bool waited = false;                               // run (true) or start (false)
  bool started = false;                              // false: the program is missing or could not start
  std::optional<std::chrono::milliseconds> timeout;  // what run was given
  FileTime at = 0;                                   // virtual time of the start
};

class SimProcesses final : public Processes {
 public:
  SimProcesses(SimTrace& trace, SimClock& clock);
  ~SimProcesses() override;
  SimProcesses(const SimProcesses&) = delete;
  SimProcesses& operator=(const SimProcesses&) = delete;

  ProcessOutcome run(const ProcessSpec& spec, std::chrono::milliseconds timeout) override;
  std::unique_ptr<ChildProcess> start(const ProcessSpec& spec) override;

  // --- controls of the simulated world ---
  void install(const std::string& program, SimProgram behaviour);
  void install(const std::string& program, SimProgramBehaviour behaviour);
  void uninstall(const std::string& program);
  std::vector<SimStart> starts() const;
  std::vector<SimStart> starts_of(const std::string& program) const;

  // Programs started without waiting, in start order (those that started).
  std::size_t children() const;
  bool child_running(std::size_t index) const;
  // The program ends (the user closes its console).
  void exit_child(std::size_t index, int code = 0);
  // True once the shell has let go of the child (its handles closed).
  bool child_released(std::size_t index) const;
  // has_exited fails while this is set.
  void fail_exit_queries(bool fail);

  struct ChildState {
    std::string program;
    bool running = true;
    bool released = false;
  };

 private:
  SimProgram behaviour_for(const ProcessSpec& spec);
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  SimTrace& trace_;
  SimClock& clock_;
  std::map<std::string, SimProgramBehaviour> programs_;  // keyed by lower-case path
  std::vector<SimStart> starts_;
  std::vector<std::shared_ptr<ChildState>> children_;
  std::shared_ptr<bool> failing_exit_queries_ = std::make_shared<bool>(false);
};

}  // namespace orvex::sim
