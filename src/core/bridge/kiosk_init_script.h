// The one initialization script of the kiosk window. It runs at the start of
// every top-level document (splash page and dashboard alike) and is four
// sections joined by "\n": the static section, the capability section, the
// port section and the setup section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/prefs/display_prefs.h"

namespace orvex {

// Whether this build can replace itself from the release server. Linux
// packages are updated by the system's package manager.
#ifdef _WIN32
inline constexpr bool kPlatformSelfUpdate = true;
#else
inline constexpr bool kPlatformSelfUpdate = false;
#endif

struct KioskScriptInputs {
  // The shell's version, major.minor.patch.
  std::string shell_version;
  // The render-GPU launch flag chosen at start-up, if any.
  std::optional<std::string> gpu_flag;
  // The stored placement.
  PlacementMode placement = PlacementMode::kAuto;
  std::uint16_t port = 3030;
  // Whether the backend bootstrap script is among the shell's resources.
  bool setup_available = false;
  // The display entries of the connected screens at start-up (a JSON array).
  nlohmann::json displays = nlohmann::json::array();
  // The host of the shell's built-in pages (WindowShell::builtin_origin()).
  std::string builtin_host;
  bool self_update = kPlatformSelfUpdate;
};

// The fixed script, as one immediately invoked function with a line feed
// before and after it. It marks the page as running in the shell, sets the
// static capabilities, keeps external links and window.open calls out of
// the kiosk (they become navigations that the kiosk hands to the system),
// and maps F11 to the full-screen toggle. `builtin_host` is listed with the
// loopback hosts.
std::string static_section(std::string_view builtin_host);

// shellVersion, updateEvents, shellSelfUpdate, lowPowerGpu, displayPicker,
// twitchLogin, nativePageZoom, displays, phoneMode.
nlohmann::ordered_json capability_object(const KioskScriptInputs& inputs);

std::string capability_section(const nlohmann::ordered_json& capabilities);
std::string port_section(std::uint16_t port);
std::string setup_section(bool setup_available);

std::string kiosk_init_script(const KioskScriptInputs& inputs);

}  // namespace orvex
