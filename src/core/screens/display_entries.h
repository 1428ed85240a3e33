// The screens as the tray menu and the page see them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/screens/screen_info.h"

namespace orvex {

struct DisplayEntry {
  std::string id;
  // "Display <n> — <width>×<height>", numbered from 1 in list order.
  std::string label;
  double scale = 1.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The screen's top-left corner is the primary screen's.
  bool primary = false;
  bool edge = false;

  friend bool operator==(const DisplayEntry&, const DisplayEntry&) = default;
};

std::vector<DisplayEntry> display_entries(const ScreenList& screens,
                                          const std::optional<ScreenInfo>& primary);

// The label with " (Xeneon Edge)" for an Edge, else " (primary)" for the
// primary screen.
std::string tray_label(const DisplayEntry& entry);

// [{"id","label","width","height","scale","primary","edge"}, ...]; "scale" is
// null when it is not finite.
nlohmann::json entries_json(const std::vector<DisplayEntry>& entries);

}  // namespace orvex
