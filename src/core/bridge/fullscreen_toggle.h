// "orvex-fullscreen:toggle" (and F11 in the kiosk): the opposite of the
// kiosk's current full-screen state, through Set full screen, which changes
// nothing where the kiosk cannot be an ordinary window (an Edge, hidden).
#pragma once

namespace orvex {

class PlacementOperations;
class WindowShell;

// Does nothing without a kiosk window or when its state cannot be read.
void toggle_kiosk_fullscreen(WindowShell& shell, PlacementOperations& placement);

}  // namespace orvex
