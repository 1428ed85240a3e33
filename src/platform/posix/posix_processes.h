// Starting programs on POSIX with posix_spawn. There is no console to show or
// hide: both console modes start the program detached from ours.
#pragma once

#include "core/ports/processes.h"

namespace orvex::posix {

class PosixProcesses final : public Processes {
 public:
  ProcessOutcome run(const ProcessSpec& spec, std::chrono::milliseconds timeout) override;
  std::unique_ptr<ChildProcess> start(const ProcessSpec& spec) override;
};

}  // namespace orvex::posix
