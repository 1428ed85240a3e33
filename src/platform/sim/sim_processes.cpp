/*
 * Simulates program runs and detached starts from a table of installed behaviours looked up by
 * lower-cased path. run() advances the shared virtual clock by the program's run time, or by the
 * whole timeout when it hangs or would run longer. start() returns a SimChild that shares its
 * ChildState, the mutex and the failing-query flag with SimProcesses through shared pointers, so
 * the child's answers follow exit_child and fail_exit_queries, and destroying the child marks it
 * released. Each start, startable or not, is appended to starts_ and written to the trace.
 */
#include "platform/sim/sim_processes.h"

#include "core/platform_rules/windows_command_line.h"
#include "core/screens/text_case.h"

namespace orvex::sim {
namespace {

const char* console_word(ConsoleMode mode) {
  return mode == ConsoleMode::kNewConsole ? "new console" : "no window";
}

class SimChild final : public ChildProcess {
 public:
  SimChild(std::shared_ptr<std::mutex> mutex, std::shared_ptr<SimProcesses::ChildState> state,
           std::shared_ptr<bool> failing_queries, SimTrace& trace)
      : mutex_(std::move(mutex)),
        state_(std::move(state)),
        failing_queries_(std::move(failing_queries)),
        trace_(trace) {}

  // Marks the shared state released, which child_released reports to the test once the shell drops
  // the child.
  ~SimChild() override {
    std::lock_guard lock(*mutex_);
    state_->released = true;
    trace_.record("processes", "release " + state_->program);
  }

  std::optional<bool> has_exited() override {
    std::lock_guard lock(*mutex_);
    // While queries are made to fail, the answer is unknown rather than running or exited.
    if (*failing_queries_) return std::nullopt;
    return !state_->running;
  }

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<SimProcesses::ChildState> state_;
  std::shared_ptr<bool> failing_queries_;
  SimTrace& trace_;
};

}  // namespace

SimProcesses::SimProcesses(SimTrace& trace, SimClock& clock) : trace_(trace), clock_(clock) {}

SimProcesses::~SimProcesses() = default;

SimProgram SimProcesses::behaviour_for(const ProcessSpec& spec) {
  SimProgramBehaviour behaviour;
  {
    std::lock_guard lock(*mutex_);
    // The behaviour is copied out under the lock and called after releasing it, so a behaviour
    // function may call back into SimProcesses without blocking on the mutex; an unknown path
    // yields a program that cannot start.
    auto found = programs_.find(ascii_lower(spec.program));
    if (found == programs_.end()) return SimProgram{.startable = false};
    behaviour = found->second;
  }
  return behaviour(spec);
}

ProcessOutcome SimProcesses::run(const ProcessSpec& spec, std::chrono::milliseconds timeout) {
  const SimProgram program = behaviour_for(spec);
  const FileTime at = clock_.now();
  ProcessOutcome outcome;
  std::string result;
  if (!program.startable) {
    result = "could not start";
  } else {
    outcome.started = true;
    // A run time equal to the timeout still completes: with a 500 ms timeout, 500 ms exits
    // normally and 501 ms reports still running, the clock moving 500 ms either way.
    if (program.hangs || program.run_time > timeout) {
      clock_.advance(timeout);
      result = "still running after " + std::to_string(timeout.count()) + " ms";
    } else {
      clock_.advance(program.run_time);
      outcome.exit_code = program.exit_code;
      // Output is handed back only when the caller asked to capture it.
      if (spec.capture_output) outcome.output = program.output;
      result = "exit " + std::to_string(program.exit_code);
    }
  }
  // The lock is taken only after the clock has moved, and the recorded time is the one read
  // before, so starts_ shows when the run began, not when it ended.
  std::lock_guard lock(*mutex_);
  starts_.push_back(SimStart{spec.program, spec.arguments, spec.console, spec.capture_output, true,
                             outcome.started, timeout, at});
  trace_.record("processes", "run " + windows_command_line(spec.program, spec.arguments) + " (" +
                                 console_word(spec.console) + ") -> " + result);
  return outcome;
}

std::unique_ptr<ChildProcess> SimProcesses::start(const ProcessSpec& spec) {
  const SimProgram program = behaviour_for(spec);
  std::lock_guard lock(*mutex_);
  // A missing or unstartable program is still recorded, with started false and no timeout, but
  // gets no ChildState and no child.
  starts_.push_back(SimStart{spec.program, spec.arguments, spec.console, spec.capture_output, false,
                             program.startable, std::nullopt, clock_.now()});
  trace_.record("processes", "start " + windows_command_line(spec.program, spec.arguments) + " (" +
                                 console_word(spec.console) + ")" +
                                 (program.startable ? "" : " -> could not start"));
  if (!program.startable) return nullptr;
  auto state = std::make_shared<ChildState>();
  state->program = spec.program;
  children_.push_back(state);
  return std::make_unique<SimChild>(mutex_, state, failing_exit_queries_, trace_);
}

void SimProcesses::install(const std::string& program, SimProgram behaviour) {
  // Wraps a fixed result in a behaviour that ignores the arguments; the result is captured by
  // value.
  install(program, SimProgramBehaviour([behaviour](const ProcessSpec&) { return behaviour; }));
}

void SimProcesses::install(const std::string& program, SimProgramBehaviour behaviour) {
  std::lock_guard lock(*mutex_);
  // Installing again under the same path, in any letter case, replaces the earlier behaviour.
  programs_[ascii_lower(program)] = std::move(behaviour);
}

void SimProcesses::uninstall(const std::string& program) {
  std::lock_guard lock(*mutex_);
  programs_.erase(ascii_lower(program));
}

std::vector<SimStart> SimProcesses::starts() const {
  std::lock_guard lock(*mutex_);
  return starts_;
}

std::vector<SimStart> SimProcesses::starts_of(const std::string& program) const {
  std::lock_guard lock(*mutex_);
  std::vector<SimStart> matching;
  for (const auto& start : starts_) {
    // Matches the recorded path without regard to case and keeps start order.
    if (equals_ignoring_ascii_case(start.program, program)) matching.push_back(start);
  }
  return matching;
}

std::size_t SimProcesses::children() const {
  std::lock_guard lock(*mutex_);
  return children_.size();
}

bool SimProcesses::child_running(std::size_t index) const {
  std::lock_guard lock(*mutex_);
  // An index past the end reads as not running, as child_released reads it as not released.
  return index < children_.size() && children_[index]->running;
}

void SimProcesses::exit_child(std::size_t index, int code) {
  std::lock_guard lock(*mutex_);
  if (index >= children_.size()) return;
  // The child keeps its place in children_, so indices stay stable; the exit code goes to the
  // trace.
  children_[index]->running = false;
  trace_.record("processes", "exit " + children_[index]->program + " " + std::to_string(code));
}

bool SimProcesses::child_released(std::size_t index) const {
  std::lock_guard lock(*mutex_);
  return index < children_.size() && children_[index]->released;
}

void SimProcesses::fail_exit_queries(bool fail) {
  std::lock_guard lock(*mutex_);
  *failing_exit_queries_ = fail;
}

}  // namespace orvex::sim
