/*
 * Builds the one-line log texts for placement: the message about how a saved screen was matched,
 * and the start summary assembled from the choice, the screen list and the target. Absent ids and
 * fingerprints print as "-", and a screen without a name prints as "?".
 */
#include "core/placement/placement_texts.h"

#include "core/screens/screen_id.h"

namespace orvex {
namespace {

// Stands in the text for a saved id or fingerprint that is not set.
constexpr std::string_view kAbsent = "-";

std::string or_dash(const std::optional<std::string>& text) {
  return text ? *text : std::string(kAbsent);
}

std::string name_or_question_mark(const ScreenInfo& screen) {
  return screen.name ? *screen.name : "?";
}

}  // namespace

std::string screen_name_and_shape(const ScreenInfo& screen) {
  return name_or_question_mark(screen) + " " + shape(screen);
}

std::string saved_screen_message(const ScreenMatch& match, const ScreenList& screens,
                                 const DisplayChoice& choice) {
  const std::string saved_id = or_dash(choice.monitor);
  const std::string saved_fingerprint = or_dash(choice.monitor_fingerprint);
  switch (match.kind) {
    case ScreenMatch::Kind::kMoved:
      // A moved screen whose saved id was not found is a match by shape alone, and it gets no
      // message.
      if (!match.id_found) return {};
      // With saved id A and fingerprint F, this gives "the saved screen A is now another screen;
      // using <name> <shape> (F) instead".
      return "the saved screen " + saved_id + " is now another screen; using " +
             screen_name_and_shape(screens[match.index]) + " (" + saved_fingerprint + ") instead";
    case ScreenMatch::Kind::kAwaitEdge:
      return "the saved screen " + saved_id + " is now another screen and the Edge (" + saved_fingerprint +
             ") is not connected yet; waiting for it";
    case ScreenMatch::Kind::kReshaped:
      return "the saved screen " + saved_id + " changed shape (" + saved_fingerprint + " -> " +
             screen_name_and_shape(screens[match.index]) + "); keeping it";
    case ScreenMatch::Kind::kSame:
    case ScreenMatch::Kind::kMissing:
      break;
  }
  // kSame and kMissing give an empty text. Passed to replace, it logs nothing but clears the
  // remembered message.
  return {};
}

std::string placement_choice_text(const DisplayChoice& choice) {
  switch (choice.placement) {
    case PlacementMode::kAuto:
      return "automatic";
    case PlacementMode::kPhone:
      return "phone";
    case PlacementMode::kScreen:
      break;
  }
  // A screen choice with neither field saved reads "screen - (-)".
  return "screen " + or_dash(choice.monitor) + " (" + or_dash(choice.monitor_fingerprint) + ")";
}

std::string screens_text(const std::optional<ScreenList>& screens) {
  // A list that could not be read and an empty list give the same text.
  if (!screens || screens->empty()) return "none readable";
  std::string text;
  for (const auto& screen : *screens) {
    if (!text.empty()) text += ", ";
    // Screens are joined with ", ", giving, for example, "n1 s1 at 0,0, n2 s2 at 1920,0".
    text +=
        screen_name_and_shape(screen) + " at " + std::to_string(screen.x) + "," + std::to_string(screen.y);
  }
  return text;
}

std::string target_text(const PlacementTarget& target) {
  switch (target.kind) {
    case PlacementTarget::Kind::kEdge:
      return "kiosk on " + shape(target.screen);
    case PlacementTarget::Kind::kScreen:
      return (target.fill ? "full screen on " : "window on ") + shape(target.screen);
    case PlacementTarget::Kind::kHidden:
      break;
  }
  // Only hidden targets reach this point; the waiting flag tells a missing screen apart from phone
  // mode.
  return target.waiting ? "hidden until its screen is connected" : "nothing (phone)";
}

std::string start_summary(bool at_login, const DisplayChoice& choice,
                          const std::optional<ScreenList>& screens, const PlacementTarget& target) {
  // The four parts are always present, separated by "; ", in this fixed order.
  return std::string("started ") + (at_login ? "at login" : "by hand") +
         "; show on: " + placement_choice_text(choice) + "; screens: " + screens_text(screens) +
         "; placed: " + target_text(target);
}

}  // namespace orvex
