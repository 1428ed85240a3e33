#include "core/gpu/render_gpu.h"

#include "core/gpu/adapter_class.h"
#include "core/screens/edge.h"
#include "core/screens/text_case.h"

namespace orvex {
namespace {

AdapterList real_adapters(const AdapterList& adapters) {
  AdapterList kept;
  for (const auto& adapter : adapters) {
    if (!adapter.is_virtual && !is_virtual_display(adapter.description)) kept.push_back(adapter);
  }
  return kept;
}

const DisplayAdapter* adapter_for_screen(const AdapterList& adapters,
                                         const std::optional<std::string>& screen_name) {
  if (screen_name) {
    for (const auto& adapter : adapters) {
      if (equals_ignoring_ascii_case(adapter.device_name, *screen_name)) return &adapter;
    }
  }
  for (const auto& adapter : adapters) {
    if ((adapter.width == 2560 && adapter.height == 720) ||
        (adapter.width == 720 && adapter.height == 2560)) {
      return &adapter;
    }
  }
  for (const auto& adapter : adapters) {
    if (adapter.primary) return &adapter;
  }
  return adapters.empty() ? nullptr : &adapters.front();
}

}  // namespace

std::optional<std::string_view> choose_render_gpu_flag(const AdapterList& adapters,
                                                       const std::optional<std::string>& screen_name) {
  const AdapterList kept = real_adapters(adapters);
  const DisplayAdapter* chosen = adapter_for_screen(kept, screen_name);
  if (chosen == nullptr) return std::nullopt;
  switch (classify_adapter(chosen->description)) {
    case AdapterClass::kDiscrete:
      return kHighPerformanceGpuFlag;
    case AdapterClass::kIntegrated:
      return kLowPowerGpuFlag;
    case AdapterClass::kNeither:
      break;
  }
  return std::nullopt;
}

std::optional<std::string_view> decide_render_gpu_flag(
    bool gpu_pin, const std::function<std::optional<AdapterList>()>& read_adapters,
    const std::function<std::optional<std::string>()>& startup_screen_name) {
  if (!gpu_pin || !read_adapters) return std::nullopt;
  const auto adapters = read_adapters();
  if (!adapters || !is_hybrid_graphics(*adapters)) return std::nullopt;
  return choose_render_gpu_flag(*adapters, startup_screen_name ? startup_screen_name() : std::nullopt);
}

std::optional<std::string_view> RenderGpu::compute(
    bool gpu_pin, const std::function<std::optional<AdapterList>()>& read_adapters,
    const std::function<std::optional<std::string>()>& startup_screen_name) {
  std::call_once(once_, [&] {
    const auto flag = decide_render_gpu_flag(gpu_pin, read_adapters, startup_screen_name);
    Value value = Value::kNone;
    if (flag == kHighPerformanceGpuFlag) value = Value::kHighPerformance;
    if (flag == kLowPowerGpuFlag) value = Value::kLowPower;
    value_.store(value, std::memory_order_release);
  });
  return flag();
}

std::optional<std::string_view> RenderGpu::flag() const {
  switch (value_.load(std::memory_order_acquire)) {
    case Value::kHighPerformance:
      return kHighPerformanceGpuFlag;
    case Value::kLowPower:
      return kLowPowerGpuFlag;
    case Value::kPending:
    case Value::kNone:
      break;
  }
  return std::nullopt;
}

bool RenderGpu::computed() const {
  return value_.load(std::memory_order_acquire) != Value::kPending;
}

bool gpu_mismatch(bool pin_at_start, std::optional<std::string_view> chosen,
                  const std::optional<AdapterList>& adapters_now,
                  const std::optional<std::string>& current_screen_name) {
  if (!pin_at_start || !chosen || !adapters_now) return false;
  const auto now = choose_render_gpu_flag(*adapters_now, current_screen_name);
  return now.has_value() && *now != *chosen;
}

}  // namespace orvex
