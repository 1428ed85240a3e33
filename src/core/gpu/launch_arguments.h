// The extra browser arguments every webview window of the shell is created
// with (all windows share one browser environment, so the text is identical).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Keeps pages and their timers running in covered or background windows and
// switches off two browser features the kiosk has no use for. Reputation
// checking is not among them: a browser argument would switch it off for
// every window; each window's web view settings decide it instead
// (WindowOptions::reputation_checking).
inline constexpr std::string_view kBaseBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI --disable-renderer-backgrounding "
    "--disable-background-timer-throttling --disable-backgrounding-occluded-windows";

// The base text, plus one space and the render-GPU flag when there is one.
std::string launch_arguments(std::optional<std::string_view> render_gpu_flag);

// The page's `lowPowerGpu`: the flag is the low-power switch.
bool low_power_gpu(std::optional<std::string_view> render_gpu_flag);

}  // namespace orvex
