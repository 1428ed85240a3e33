// What one pass of a guard thread found, and the rhythm of the guard threads.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "core/ports/clock.h"

namespace orvex {

enum class GuardPass {
  kDone,         // the pass ran (or skipped its work); the next follows after the interval
  kKioskHidden,  // the kiosk is hidden: wait the extra time before the next pass
  kKioskGone,    // the kiosk window no longer exists: the thread ends
};

inline constexpr std::chrono::milliseconds kGuardPassInterval{250};
// Added while the kiosk is hidden, so that an idle hidden kiosk costs next to nothing.
inline constexpr std::chrono::milliseconds kGuardHiddenExtraSleep{1000};

// The body of a guard thread: a pass every interval, slower while the kiosk
// is hidden, until the kiosk has gone.
inline void run_guard_passes(Clock& clock, const std::function<GuardPass()>& pass) {
  for (;;) {
    clock.sleep_for(kGuardPassInterval);
    switch (pass()) {
      case GuardPass::kKioskGone:
        return;
      case GuardPass::kKioskHidden:
        clock.sleep_for(kGuardHiddenExtraSleep);
        break;
      case GuardPass::kDone:
        break;
    }
  }
}

inline constexpr std::string_view kCursorGuardThreadName = "orvex-cursor-guard";
inline constexpr std::string_view kFocusGuardThreadName = "orvex-focus-guard";

}  // namespace orvex
