// Programs started with CreateProcessW (the command line quoted by the
// Windows rules), with optional capture of standard output and error.
#pragma once

#include "core/ports/processes.h"

namespace orvex::win32 {

class Win32Processes final : public Processes {
 public:
  ProcessOutcome run(const ProcessSpec& request, std::chrono::milliseconds timeout) override;
  std::unique_ptr<ChildProcess> start(const ProcessSpec& request) override;
};

}  // namespace orvex::win32
