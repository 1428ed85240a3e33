// Recognising the Xeneon Edge (2560 x 720 in either orientation) and choosing
// it among the connected screens.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/screens/screen_info.h"

namespace orvex {

// 2560 x 720 or 720 x 2560.
bool is_edge_shaped(const ScreenInfo& screen);

// Edge-shaped, or named with "xeneon" or "edge" in any letter case.
bool is_edge_candidate(const ScreenInfo& screen);

// Whether a display output's description marks a virtual display driver
// ("virtual display", "mttvdd" or "iddsample" in any letter case). Adapters
// fill DisplayAdapter::is_virtual with this.
bool is_virtual_display(std::string_view description);

// The screen to use as the Edge: the only candidate, or with several the first
// that is not a virtual display's output (the first candidate when all are,
// or when no virtual output is known). `read_adapters` is called only when
// there are several candidates; a failed read counts as no virtual outputs.
std::optional<std::size_t> find_edge(const ScreenList& screens,
                                     const std::function<std::optional<AdapterList>()>& read_adapters);

}  // namespace orvex
