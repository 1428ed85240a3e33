// What kind of GPU drives a display output, told from its description.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/screens/screen_info.h"

namespace orvex {

enum class AdapterClass : std::uint8_t { kNeither = 0, kIntegrated = 1, kDiscrete = 2 };

// Lower-cases the description and tests plain substrings; a description that
// matches both lists is discrete.
AdapterClass classify_adapter(std::string_view description);

// At least one adapter is integrated (and not discrete) and at least one is
// discrete. Virtual display outputs take no part.
bool is_hybrid_graphics(const AdapterList& adapters);

}  // namespace orvex
