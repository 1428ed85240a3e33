// A compact text that changes whenever screens are added, removed, moved,
// resized, or the primary screen changes; the watchdog compares it pass to pass.
#pragma once

#include <optional>
#include <string>

#include "core/screens/screen_info.h"

namespace orvex {

// "P:<w>x<h>@<name>|<x>,<y>,<w>x<h>|..." with the screens sorted by byte
// order; empty when the list could not be read (nothing).
std::string layout_signature(const std::optional<ScreenList>& screens,
                             const std::optional<ScreenInfo>& primary);

}  // namespace orvex
