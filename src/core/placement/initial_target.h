// Where the kiosk opens at start-up, before the window exists: decided over
// the application's screen list, without logging and without touching the
// settings file, and never "hidden" (a phone-mode kiosk is created hidden by
// start-up itself, on the primary screen).
#pragma once

#include <functional>
#include <optional>

#include "core/placement/live_display_choice.h"
#include "core/ports/geometry.h"
#include "core/ports/screens.h"
#include "core/screens/screen_info.h"

namespace orvex {

struct InitialTarget {
  std::optional<ScreenInfo> screen;  // nothing when no screen can be read
  bool fill = false;

  friend bool operator==(const InitialTarget&, const InitialTarget&) = default;
};

// `read_adapters` is asked only when several screens could be the Edge.
InitialTarget initial_target(const DisplayChoice& choice, const std::optional<ScreenList>& screens,
                             const std::optional<ScreenInfo>& primary,
                             const std::function<std::optional<AdapterList>()>& read_adapters);

// The same over the system's screens.
InitialTarget initial_target(const DisplayChoice& choice, Screens& screens);

// The kiosk's inner size at creation, in logical pixels: 2560 x 720 without a
// screen, the whole screen when it is filled, else the windowed size.
LogicalSize initial_inner_size(const InitialTarget& target);

}  // namespace orvex
