// What Windows does when a monitor goes away, done for X11: a window left
// where no monitor shows it any more is moved onto the primary screen, so
// that it can be seen and the display watchdog finds the world it expects.
// X11 itself leaves such a window where it was, invisible.
#pragma once

#include <optional>

#include "core/ports/geometry.h"
#include "core/screens/screen_info.h"

typedef struct _GdkScreen GdkScreen;

namespace orvex::gtk {

class GtkWindowShell;

// Where a window with the outer rectangle `window` goes: nothing while some
// screen of the list shows part of it; otherwise the primary screen's
// top-left corner, its size cut to the primary's where it is larger.
std::optional<Rect> rescued_rect(const Rect& window, const ScreenList& screens, const ScreenInfo& primary);

// Moves every visible window of the shell that no screen shows onto the
// primary screen. Runs on the UI thread.
void rescue_lost_windows(GtkWindowShell& shell);

// Runs the rescue whenever the monitors change (GDK's "monitors-changed");
// returns the signal handler's id.
unsigned long watch_for_lost_windows(GdkScreen* screen, GtkWindowShell& shell);

}  // namespace orvex::gtk
