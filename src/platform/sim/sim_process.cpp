/*
 * Implements the simulated single-instance claim and event loop: the first claim of a session
 * stores its callback in the shared SimSession, and every later claim calls it at once with its
 * own request.
 */
#include "platform/sim/sim_process.h"

namespace orvex::sim {

SingleInstance::Claim SimSingleInstance::claim(const LaunchRequest& self,
                                               std::function<void(const LaunchRequest&)> on_later_launch) {
  if (session_.running_instance) {
    std::string joined;
    for (const auto& argument : self.arguments) joined += " " + argument;
    trace_.record("instance", "hand over" + joined);
    session_.running_instance(self);
    return Claim::kHandedOver;
  }
  trace_.record("instance", "claimed");
  session_.running_instance = std::move(on_later_launch);
  return Claim::kFirst;
}

int SimEventLoop::run(std::function<void()> ready, std::function<void()> on_exit) {
  ready();
  // The world runs only when ready() has not already asked for an exit code.
  if (!shell_.exit_code() && run_world_) run_world_();
  on_exit();
  return shell_.exit_code().value_or(0);
}

}  // namespace orvex::sim
