// Gives the calling thread its name at the operating-system level, so that a
// debugger or crash dump shows it. The name the shell itself reports (PANIC
// line) is kept by the core and does not depend on this succeeding.
#pragma once

#include <string_view>

namespace orvex {

class ThreadNames {
 public:
  virtual ~ThreadNames() = default;
  virtual void name_current_thread(std::string_view name) = 0;
};

}  // namespace orvex
