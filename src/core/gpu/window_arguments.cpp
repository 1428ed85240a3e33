#include "core/gpu/window_arguments.h"

#include "core/gpu/launch_arguments.h"

namespace orvex {

std::string window_browser_arguments(const RenderGpu& render_gpu) {
  return launch_arguments(render_gpu.flag());
}

}  // namespace orvex
