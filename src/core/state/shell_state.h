// The process-wide state that several parts of the shell share, gathered in
// one place. Each value is a single atomic: no reader relies on two of them
// changing together; the guards' bell is rung after a change that gives an
// idle guard work. The shell has exactly one instance (owned by the
// application); tests make their own.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/ports/doorbell.h"
#include "core/ports/geometry.h"

namespace orvex {

inline constexpr std::uint16_t kDefaultBackendPort = 3030;

struct ShellState {
  // Set once at start-up.
  std::atomic<std::uint16_t> backend_port{kDefaultBackendPort};
  std::atomic<bool> gpu_pin_at_start{true};
  // The kiosk's native handle, published before the guard threads start.
  std::atomic<NativeHandle> kiosk_handle{0};

  // Placement flags.
  std::atomic<bool> shown_by_hand{false};
  std::atomic<bool> waiting_for_screen{false};
  std::atomic<bool> hidden_for_remote{false};
  std::atomic<bool> collapsed_to_bubble{false};

  // Live switches.
  std::atomic<bool> hide_on_rdp_on{false};
  std::atomic<bool> cursor_guard_on{true};
  std::atomic<bool> focus_guard_on{true};
  // Rung when a guard switch is turned on or the shell shows the kiosk.
  Doorbell guards_bell;

  // Focus guard.
  std::atomic<bool> game_in_front{false};
  std::atomic<bool> typing{false};
  std::atomic<NativeHandle> last_foreground_window{0};

  // Once-per-process steps of the page-load hook.
  std::atomic<bool> update_check_started{false};
  std::atomic<bool> legacy_rescue_started{false};
};

}  // namespace orvex
