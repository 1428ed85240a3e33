/*
 * Decides which connected screen is the Edge. A screen qualifies by its shape or by its name, and
 * when several qualify, any driven by a virtual display output is passed over. find_edge runs
 * is_edge_candidate over the list and reads the adapters only when the choice is ambiguous.
 */
#include "core/screens/edge.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/screens/text_case.h"

namespace orvex {

bool is_edge_shaped(const ScreenInfo& screen) {
  return (screen.width == 2560 && screen.height == 720) || (screen.width == 720 && screen.height == 2560);
}

bool is_edge_candidate(const ScreenInfo& screen) {
  if (is_edge_shaped(screen)) return true;
  if (!screen.name) return false;
  // The name is lower-cased, so "XENEON" matches too. Any name containing "edge" anywhere
  // qualifies.
  const std::string name = ascii_lower(*screen.name);
  return name.find("xeneon") != std::string::npos || name.find("edge") != std::string::npos;
}

bool is_virtual_display(std::string_view description) {
  const std::string text = ascii_lower(description);
  return text.find("virtual display") != std::string::npos || text.find("mttvdd") != std::string::npos ||
         text.find("iddsample") != std::string::npos;
}

std::optional<std::size_t> find_edge(const ScreenList& screens,
                                     const std::function<std::optional<AdapterList>()>& read_adapters) {
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (is_edge_candidate(screens[i])) candidates.push_back(i);
  }
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() == 1) return candidates.front();

  std::vector<std::string> virtual_outputs;
  // A null reader or a failed read leaves virtual_outputs empty, so the loop below returns the
  // first candidate.
  if (const auto adapters = read_adapters ? read_adapters() : std::nullopt) {
    for (const auto& adapter : *adapters) {
      if (adapter.is_virtual || is_virtual_display(adapter.description))
        virtual_outputs.push_back(adapter.device_name);
    }
  }
  for (const std::size_t index : candidates) {
    const auto& name = screens[index].name;
    // A candidate without a name cannot be tied to an adapter, so it counts as not virtual. For
    // example, with candidates 0 and 2 where screen 0's name is a virtual output, this returns 2.
    if (!name || std::find(virtual_outputs.begin(), virtual_outputs.end(), *name) == virtual_outputs.end()) {
      return index;
    }
  }
  // Reached only when every candidate is named as a virtual output.
  return candidates.front();
}

}  // namespace orvex
