// The log texts of placement: the message about a saved screen that was found
// again (or not), and the start summary.
#pragma once

#include <optional>
#include <string>

#include "core/placement/live_display_choice.h"
#include "core/placement/placement_target.h"
#include "core/screens/screen_info.h"
#include "core/screens/screen_match.h"

namespace orvex {

// "<name> <shape>", with "?" for a screen without a name.
std::string screen_name_and_shape(const ScreenInfo& screen);

// What to say about the outcome of matching the saved screen over `screens`
// (the list the match was computed over). Empty for an outcome that needs no
// word: the same screen, nothing found, or a screen found by shape alone.
std::string saved_screen_message(const ScreenMatch& match, const ScreenList& screens,
                                 const DisplayChoice& choice);

// "automatic", "phone" or "screen <id> (<fingerprint>)".
std::string placement_choice_text(const DisplayChoice& choice);

// "<name> <shape> at <x>,<y>" for each screen, joined with ", "; "none
// readable" when there is none.
std::string screens_text(const std::optional<ScreenList>& screens);

// "kiosk on <shape>", "full screen on <shape>", "window on <shape>",
// "hidden until its screen is connected" or "nothing (phone)".
std::string target_text(const PlacementTarget& target);

// "started <by hand|at login>; show on: ...; screens: ...; placed: ...".
std::string start_summary(bool at_login, const DisplayChoice& choice,
                          const std::optional<ScreenList>& screens, const PlacementTarget& target);

}  // namespace orvex
