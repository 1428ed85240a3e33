// Building the tray once at start-up. A tray that cannot be built is no
// reason to stop: the shell runs on without one.
#pragma once

#include <memory>
#include <ostream>

#include "core/ports/screens.h"
#include "core/ports/tray.h"
#include "core/prefs/prefs_store.h"
#include "core/tray/tray_menu.h"
#include "core/tray/tray_menu_handler.h"

namespace orvex {

// Loads the preferences and reads the screens, the primary screen and (for
// the GPU item and the Edge choice) the display adapters.
TrayMenuInputs read_tray_menu_inputs(const PrefsStore& prefs, Screens& screens);

// Builds the menu and the icon. On failure writes "failed to build tray icon:
// <error>" and a line break to `errors` and returns null. The handler that is
// returned is also owned by the tray's menu callback.
std::shared_ptr<TrayMenuHandler> start_tray(Tray& tray, Screens& screens, const TrayContext& context,
                                            std::ostream& errors);

}  // namespace orvex
