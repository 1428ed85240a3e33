// What one pass of a guard thread found, and the rhythm of the guard threads.
#pragma once

#include <chrono>
#include <string_view>

namespace orvex {

enum class GuardPass {
  kDone,         // the pass ran (or skipped its work); the next follows after the interval
  kKioskHidden,  // the kiosk is hidden: wait the extra time before the next pass
  kKioskGone,    // the kiosk window no longer exists: the thread ends
};

inline constexpr std::chrono::milliseconds kGuardPassInterval{250};
// Added while the kiosk is hidden, so that an idle hidden kiosk costs next to nothing.
inline constexpr std::chrono::milliseconds kGuardHiddenExtraSleep{1000};

inline constexpr std::string_view kCursorGuardThreadName = "orvex-cursor-guard";
inline constexpr std::string_view kFocusGuardThreadName = "orvex-focus-guard";

}  // namespace orvex
