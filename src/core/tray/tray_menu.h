// The tray menu as it is built once at start-up: which items exist, in which
// order, which are enabled and which check marks they start with.
#pragma once

#include <optional>
#include <string_view>

#include "core/ports/tray.h"
#include "core/prefs/display_prefs.h"
#include "core/screens/screen_info.h"

namespace orvex {

namespace tray_id {
inline constexpr std::string_view kShow = "show";
inline constexpr std::string_view kHide = "hide";
inline constexpr std::string_view kFullscreen = "fullscreen";
inline constexpr std::string_view kPlaceAuto = "place-auto";
inline constexpr std::string_view kPlacePhone = "place-phone";
inline constexpr std::string_view kCursorGuard = "cursor-guard";
inline constexpr std::string_view kFocusGuard = "focus-guard";
inline constexpr std::string_view kGpuPin = "gpu-pin";
inline constexpr std::string_view kCrashLog = "crash-log";
inline constexpr std::string_view kRestart = "restart";
inline constexpr std::string_view kQuit = "quit";
// A screen item's id is this prefix followed by the screen's id.
inline constexpr std::string_view kScreenPrefix = "mon:";
}  // namespace tray_id

inline constexpr std::string_view kTrayTooltip = "Orvex";
inline constexpr std::string_view kShowOnLabel = "Show on";

// What the menu is built from, read once when the tray is built.
struct TrayMenuInputs {
  DisplayPrefs prefs;
  // Empty when the screens cannot be read.
  ScreenList screens;
  std::optional<ScreenInfo> primary;
  // Whether the machine has both an integrated and a discrete GPU.
  bool hybrid_graphics = false;
  // Index into `screens` of the Edge that the automatic placement would take.
  std::optional<std::size_t> edge;
};

// Whether "Fullscreen" matters for the saved placement: never in phone mode;
// in automatic mode only when no Edge is connected; in screen mode only when
// the saved screen is not an Edge-shaped one (an Edge is always filled).
bool fullscreen_item_enabled(const TrayMenuInputs& inputs);

TrayMenu build_tray_menu(const TrayMenuInputs& inputs);

}  // namespace orvex
