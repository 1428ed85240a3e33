#include "core/bridge/display_command.h"

#include "core/bridge/shell_commands.h"
#include "core/url/query_param.h"

namespace orvex {
namespace {

std::optional<std::string> param(const std::optional<std::string>& query, std::string_view name) {
  if (!query) return std::nullopt;
  return query_param(*query, name);
}

}  // namespace

DisplayCall display_call(std::string_view verb, const std::optional<std::string>& query) {
  DisplayCall call;
  if (verb == "auto") {
    call.verb = DisplayCall::Verb::kAuto;
  } else if (verb == "phone") {
    call.verb = DisplayCall::Verb::kPhone;
    call.flag = param(query, "now") == "1";
  } else if (verb == "screen") {
    auto id = param(query, "id");
    if (!id || id->empty() || id->size() > kMaxScreenIdBytes) return call;
    call.verb = DisplayCall::Verb::kScreen;
    call.id = std::move(*id);
    if (auto fullscreen = param(query, "fullscreen")) call.fullscreen = *fullscreen == "1";
  } else if (verb == "fullscreen") {
    auto on = param(query, "on");
    if (!on) return call;
    call.verb = DisplayCall::Verb::kFullscreen;
    call.flag = *on == "1";
  }
  return call;
}

void run_display_call(const DisplayCall& call, ShellCommands& commands) {
  switch (call.verb) {
    case DisplayCall::Verb::kAuto:
      commands.display_auto();
      break;
    case DisplayCall::Verb::kPhone:
      commands.display_phone(call.flag);
      break;
    case DisplayCall::Verb::kScreen:
      commands.display_screen(call.id, call.fullscreen);
      break;
    case DisplayCall::Verb::kFullscreen:
      commands.display_fullscreen(call.flag);
      break;
    case DisplayCall::Verb::kNone:
      break;
  }
}

}  // namespace orvex
