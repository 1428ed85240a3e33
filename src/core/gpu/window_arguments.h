// The browser arguments of every webview window the shell builds (the kiosk,
// the search overlay and the login window). The windows share one browser
// environment, which only starts when every window asks for the same text,
// so all builders take it from here.
#pragma once

#include <string>

#include "core/gpu/render_gpu.h"

namespace orvex {

// The launch arguments for the render-GPU flag as it stands when the window
// is built: with the flag once it has been computed and is present.
std::string window_browser_arguments(const RenderGpu& render_gpu);

}  // namespace orvex
