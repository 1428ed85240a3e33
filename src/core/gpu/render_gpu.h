// Which GPU the kiosk's browser is pinned to: the choice for a screen, the
// flag fixed once per process at start-up, and the later mismatch test.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/screens/screen_info.h"

namespace orvex {

inline constexpr std::string_view kHighPerformanceGpuFlag = "--force_high_performance_gpu";
inline constexpr std::string_view kLowPowerGpuFlag = "--force_low_power_gpu";

// The flag for the GPU that drives a screen, over the non-virtual adapters in
// enumeration order: the adapter whose device name equals the screen name
// (ASCII case ignored), else the first Edge-shaped mode, else the first
// primary, else the first adapter; then discrete -> high performance,
// integrated -> low power, neither (or no adapter) -> nothing.
std::optional<std::string_view> choose_render_gpu_flag(const AdapterList& adapters,
                                                       const std::optional<std::string>& screen_name);

// The start-up decision: nothing when pinning is off, the adapters cannot be
// read or the machine is not hybrid; otherwise the choice for the start-up
// screen. Adapters and the screen name are read only when needed.
std::optional<std::string_view> decide_render_gpu_flag(
    bool gpu_pin, const std::function<std::optional<AdapterList>()>& read_adapters,
    const std::function<std::optional<std::string>()>& startup_screen_name);

// The render-GPU flag of this process, computed exactly once. Concurrent
// first callers of compute() wait for the one computation; flag() never
// waits and sees nothing until it has completed.
class RenderGpu {
 public:
  std::optional<std::string_view> compute(
      bool gpu_pin, const std::function<std::optional<AdapterList>()>& read_adapters,
      const std::function<std::optional<std::string>()>& startup_screen_name);
  std::optional<std::string_view> flag() const;
  bool computed() const;

 private:
  enum class Value : std::uint8_t { kPending, kNone, kHighPerformance, kLowPower };
  std::once_flag once_;
  std::atomic<Value> value_{Value::kPending};
};

// Whether the kiosk has since moved to a screen whose GPU would get another
// flag. False unless pinning was on at start and a flag was chosen; a choice
// of nothing now (also when the adapters cannot be read) is no mismatch.
bool gpu_mismatch(bool pin_at_start, std::optional<std::string_view> chosen,
                  const std::optional<AdapterList>& adapters_now,
                  const std::optional<std::string>& current_screen_name);

}  // namespace orvex
