// What the page is told about the screens and the placement whenever either
// changes: {"displays": [...], "display": {...}}.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "core/placement/live_display_choice.h"
#include "core/screens/screen_info.h"

namespace orvex {

struct DisplayNoticeFacts {
  std::optional<ScreenList> screens;  // nothing when unreadable
  std::optional<ScreenInfo> primary;
  DisplayChoice choice;
  // The screen that holds the kiosk now, when it can be told.
  std::optional<ScreenInfo> kiosk_screen;
  // Screen placement whose saved screen is not connected.
  bool missing = false;
  bool gpu_mismatch = false;
};

// "displays": the display entries of the screens; "display": mode, monitor,
// fullscreen, active (the id of the kiosk's screen, or null), missing and
// gpuMismatch.
nlohmann::json display_notice_payload(const DisplayNoticeFacts& facts);

}  // namespace orvex
