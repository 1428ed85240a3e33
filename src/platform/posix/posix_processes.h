// Starting programs on POSIX with posix_spawn. There is no console to show or
// hide: both console modes start the program detached from ours. Every child
// is waited for: a program left running after its wait and a child whose
// handle is dropped while it runs go to the reaper. The children handed out
// must not outlive the PosixProcesses that started them.
#pragma once

#include "core/ports/processes.h"
#include "platform/posix/child_reaper.h"

namespace orvex::posix {

class PosixProcesses final : public Processes {
 public:
  ProcessOutcome run(const ProcessSpec& request, std::chrono::milliseconds timeout) override;
  std::unique_ptr<ChildProcess> start(const ProcessSpec& request) override;

  // Children started here that ended nobody having waited for them yet.
  std::size_t children_left_to_reap() const { return reaper_.waiting(); }

 private:
  ChildReaper reaper_;
};

}  // namespace orvex::posix
