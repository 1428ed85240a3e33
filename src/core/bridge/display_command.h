// "orvex-display" verbs and their query parameters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class ShellCommands;

// Longest screen id a page may send, in bytes of the decoded text.
inline constexpr std::size_t kMaxScreenIdBytes = 256;

struct DisplayCall {
  enum class Verb { kNone, kAuto, kPhone, kScreen, kFullscreen };
  Verb verb = Verb::kNone;
  // kPhone: "now" is exactly "1"; kFullscreen: "on" is exactly "1".
  bool flag = false;
  // kScreen: the decoded "id" (1 to 256 bytes) and the optional "fullscreen".
  std::string id;
  std::optional<bool> fullscreen;

  friend bool operator==(const DisplayCall&, const DisplayCall&) = default;
};

// The call a verb and its query ask for: "auto"; "phone" (optional "now");
// "screen" with a usable "id" (optional "fullscreen"); "fullscreen" with
// "on". Anything else, a missing or unusable parameter included, is kNone.
DisplayCall display_call(std::string_view verb, const std::optional<std::string>& query);

void run_display_call(const DisplayCall& call, ShellCommands& commands);

}  // namespace orvex
