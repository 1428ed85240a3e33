#include "core/gpu/launch_arguments.h"

#include "core/gpu/render_gpu.h"

namespace orvex {

std::string launch_arguments(std::optional<std::string_view> render_gpu_flag) {
  std::string arguments(kBaseBrowserArguments);
  if (render_gpu_flag && !render_gpu_flag->empty()) {
    arguments += ' ';
    arguments += *render_gpu_flag;
  }
  return arguments;
}

bool low_power_gpu(std::optional<std::string_view> render_gpu_flag) {
  return render_gpu_flag == kLowPowerGpuFlag;
}

}  // namespace orvex
