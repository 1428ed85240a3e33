/*
 * Turns the sleep duration into a steady-clock deadline for the bell's wait.
 */
#include "core/ports/clock.h"

namespace orvex {

void Clock::sleep_or_ring(std::chrono::milliseconds duration, WakeBell& bell) {
  bell.wait_until(std::chrono::steady_clock::now() + duration);
}

}  // namespace orvex
