// What one pass of a guard thread found, and the rhythm of the guard threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/ports/clock.h"
#include "core/ports/doorbell.h"

namespace orvex {

enum class GuardPass {
  kDone,       // the pass ran; the next follows after the interval
  kIdle,       // nothing to do until the guard's state changes (its switch is
               // off or the kiosk is hidden): wait for a ring of the guards' bell
  kKioskGone,  // the kiosk window no longer exists: the thread ends
};

inline constexpr std::chrono::milliseconds kGuardPassInterval{250};
// An idle guard still looks this often, for a kiosk shown by something other
// than the shell (which rings when it shows the kiosk) and for the kiosk's end.
inline constexpr std::chrono::milliseconds kGuardIdleLimit{10'000};

// The body of a guard thread: a pass every interval while there is work,
// and no wake-up at all while idle until the bell rings (a switch turned on,
// the kiosk shown), after which a pass runs at once; until the kiosk has gone.
inline void run_guard_passes(Clock& clock, Doorbell& bell, const std::function<GuardPass()>& pass) {
  clock.sleep_for(kGuardPassInterval);
  for (;;) {
    // Taken before the pass looks at the state: a ring during the pass is
    // a change the pass may have missed, and the wait below returns at once.
    const std::uint64_t seen = bell.rings();
    switch (pass()) {
      case GuardPass::kKioskGone:
        return;
      case GuardPass::kIdle:
        clock.wait_for_ring(bell, seen, kGuardIdleLimit);
        break;
      case GuardPass::kDone:
        clock.sleep_for(kGuardPassInterval);
        break;
    }
  }
}

inline constexpr std::string_view kCursorGuardThreadName = "orvex-cursor-guard";
inline constexpr std::string_view kFocusGuardThreadName = "orvex-focus-guard";

}  // namespace orvex
