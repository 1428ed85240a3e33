// Readable test failure messages for display preferences.
#pragma once

#include <ostream>

#include "core/prefs/display_prefs.h"

namespace orvex {

inline void PrintTo(const DisplayPrefs& prefs, std::ostream* out) {
  const auto text = [](const std::optional<std::string>& value) {
    return value ? '"' + *value + '"' : "null";
  };
  *out << "{fullscreen " << prefs.fullscreen << ", monitor " << text(prefs.monitor) << ", placement "
       << placement_word(prefs.placement) << ", fingerprint " << text(prefs.monitor_fingerprint)
       << ", cursor " << prefs.cursor_guard << ", focus " << prefs.focus_guard << ", swipe "
       << prefs.swipe_home << ", rdp " << prefs.hide_on_rdp << ", gpu " << prefs.gpu_pin << "}";
}

}  // namespace orvex
