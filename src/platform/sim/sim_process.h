// The process facilities on the simulated platform: one user session's
// single-instance claim shared by every simulated launch, and an event loop
// whose running is a function the test or world drives.
#pragma once

#include <functional>

#include "core/ports/single_instance.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"

namespace orvex::sim {

// What the first launch of a session claims; later launches reach it.
struct SimSession {
  std::function<void(const LaunchRequest&)> running_instance;
};

class SimSingleInstance final : public SingleInstance {
 public:
  SimSingleInstance(SimSession& session, SimTrace& trace) : session_(session), trace_(trace) {}

  Claim claim(const LaunchRequest& self, std::function<void(const LaunchRequest&)> on_later_launch) override;

 private:
  SimSession& session_;
  SimTrace& trace_;
};

class SimEventLoop final : public EventLoop {
 public:
  // `run_world` is what happens while the loop runs; the loop ends when it
  // returns, with the code the shell asked for (0 when it asked for none).
  SimEventLoop(SimWindowShell& shell, std::function<void()> run_world)
      : shell_(shell), run_world_(std::move(run_world)) {}

  int run(std::function<void()> ready, std::function<void()> on_exit) override;

 private:
  SimWindowShell& shell_;
  std::function<void()> run_world_;
};

}  // namespace orvex::sim
