/*
 * Builds the per-screen rows that the tray menu and the page show, then turns them into tray text
 * or JSON. display_entries pairs each screen with the id that screen_ids gives over the same list,
 * so the ids agree with lookups by id. tray_label and entries_json only read entries that were
 * already built.
 */
#include "core/screens/display_entries.h"

#include <cmath>

#include "core/screens/edge.h"
#include "core/screens/screen_id.h"

namespace orvex {

std::vector<DisplayEntry> display_entries(const ScreenList& screens,
                                          const std::optional<ScreenInfo>& primary) {
  const auto ids = screen_ids(screens);
  std::vector<DisplayEntry> entries;
  entries.reserve(screens.size());
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const ScreenInfo& screen = screens[i];
    DisplayEntry entry;
    // ids has one entry per screen in list order, so index i is this screen's id. The label for
    // the second screen at 2560x720 is "Display 2 — 2560×720".
    entry.id = ids[i];
    // An em dash with a blank each side, and the multiplication sign.
    entry.label = "Display " + std::to_string(i + 1) + " \u2014 " + std::to_string(screen.width) + "\u00d7" +
                  std::to_string(screen.height);
    entry.scale = screen.scale;
    entry.width = screen.width;
    entry.height = screen.height;
    // The primary screen is matched by its top-left corner alone, not by name. With no primary
    // reported, no entry is marked, and two screens sharing a corner would both be marked.
    entry.primary = primary && primary->x == screen.x && primary->y == screen.y;
    // Shape only, unlike is_edge_candidate: a screen named "edge" but of another size is not
    // flagged.
    entry.edge = is_edge_shaped(screen);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string tray_label(const DisplayEntry& entry) {
  // An Edge-shaped primary screen gets only the Edge suffix, because that test comes first.
  if (entry.edge) return entry.label + " (Xeneon Edge)";
  if (entry.primary) return entry.label + " (primary)";
  return entry.label;
}

nlohmann::json entries_json(const std::vector<DisplayEntry>& entries) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& entry : entries) {
    // JSON has no NaN or infinity, so a non-finite scale is written as null to keep the output
    // valid.
    array.push_back({
        {"id", entry.id},
        {"label", entry.label},
        {"width", entry.width},
        {"height", entry.height},
        {"scale", std::isfinite(entry.scale) ? nlohmann::json(entry.scale) : nlohmann::json(nullptr)},
        {"primary", entry.primary},
        {"edge", entry.edge},
    });
  }
  return array;
}

}  // namespace orvex
