// Finding the saved screen again after the system has renumbered its screens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/screens/screen_info.h"

namespace orvex {

struct ScreenMatch {
  enum class Kind {
    kSame,       // the saved id names a screen of the saved size (index)
    kMoved,      // a screen of the saved shape or size now elsewhere (index, id_found)
    kAwaitEdge,  // the saved screen was an Edge; its id now names another screen
    kReshaped,   // the saved id names the same screen, now of another size (index)
    kMissing,    // nothing matches
  };
  Kind kind = Kind::kMissing;
  // Meaningful for kSame, kMoved and kReshaped; an index into the list that
  // was matched, never into another list.
  std::size_t index = 0;
  // Whether the saved id itself was found in the list (what kMoved callers ask).
  bool id_found = false;

  friend bool operator==(const ScreenMatch&, const ScreenMatch&) = default;
};

ScreenMatch match_saved_screen(const ScreenList& screens, const std::optional<std::string>& saved_id,
                               const std::optional<std::string>& saved_fingerprint);

}  // namespace orvex
