// The user's display settings as one record, and its file format: how the
// bytes of "display.json" become a record and how a record is written back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

enum class PlacementMode : std::uint8_t { kAuto = 0, kScreen = 1, kPhone = 2 };

struct DisplayPrefs {
  // On a screen that is not Edge-shaped: fill it (true) or be an ordinary window.
  bool fullscreen = false;
  // The saved screen's id (a device name or an "fp:" id); a bare name also matches.
  std::optional<std::string> monitor;
  PlacementMode placement = PlacementMode::kAuto;
  // The saved screen's shape when it was chosen, to find it again after renumbering.
  std::optional<std::string> monitor_fingerprint;
  bool cursor_guard = true;
  bool focus_guard = true;
  // Whether the system's edge-swipe gesture is switched off.
  bool swipe_home = true;
  bool hide_on_rdp = false;
  bool gpu_pin = true;

  friend bool operator==(const DisplayPrefs&, const DisplayPrefs&) = default;
};

inline constexpr std::string_view kDisplayPrefsFileName = "display.json";
inline constexpr std::string_view kDisplayPrefsTempFileName = "display.json.tmp";
// Anything larger is not a file this shell wrote; it loads as the defaults.
inline constexpr std::uint64_t kDisplayPrefsMaxBytes = 1024 * 1024;

// The record a file's bytes stand for. Never fails: any fault in the bytes
// (not UTF-8, a byte-order mark, not one JSON object, a duplicate or mistyped
// known key, no "fullscreen") gives the default record.
DisplayPrefs parse_display_prefs(std::string_view file_bytes);

// The file's bytes for a record: all nine keys in their fixed order, two-space
// indentation, no line break after the closing brace.
std::string serialize_display_prefs(const DisplayPrefs& prefs);

// "auto", "screen" or "phone".
std::string_view placement_word(PlacementMode mode);

}  // namespace orvex
