// How values travel into page scripts as JSON text.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvex {

// Compact JSON (no spaces), UTF-8 kept as it is, invalid UTF-8 in strings
// replaced by U+FFFD so that serialising never fails.
std::string compact_json(const nlohmann::json& value);
std::string compact_json(const nlohmann::ordered_json& value);

// The text as a JSON string literal, or the empty JSON string ("\"\"") when
// the text is not valid UTF-8.
std::string json_string_or_empty(std::string_view text);

}  // namespace orvex
