// The short scripts the shell evaluates in the kiosk's current document when
// something happens. Each is fire-and-forget on the page side.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvex {

// Offers a shell release: calls OrvexNative.showUpdatePrompt(version), looking
// for it at once and then every 200 ms, at most 50 more times. The version
// travels as a JSON string (the empty JSON string when it is not UTF-8).
std::string update_prompt_script(std::string_view offered_version);

// Reports an update event record to OrvexNative.onShellUpdateEvent, with the
// same retry as the prompt. The record is written compactly with its members
// in ascending name order.
std::string update_event_script(const nlohmann::json& record);

// Merges the display notice payload into window.__ORVEX_NATIVE_CAPS__, then
// calls OrvexNative.onDisplaysChanged when the page has it (no retry).
std::string display_script(const nlohmann::json& payload);

// Fires the window event "orvex:twitch-login" after a streaming-service sign-in.
std::string login_event_script();

}  // namespace orvex
