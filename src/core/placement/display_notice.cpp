#include "core/placement/display_notice.h"

#include "core/prefs/display_prefs.h"
#include "core/screens/display_entries.h"
#include "core/screens/screen_id.h"

namespace orvex {

nlohmann::json display_notice_payload(const DisplayNoticeFacts& facts) {
  const ScreenList screens = facts.screens.value_or(ScreenList{});
  nlohmann::json active = nullptr;
  if (facts.kiosk_screen) {
    if (auto id = id_at_position(screens, facts.kiosk_screen->x, facts.kiosk_screen->y))
      active = std::move(*id);
  }
  nlohmann::json display = nlohmann::json::object();
  display["mode"] = std::string(placement_word(facts.choice.placement));
  display["monitor"] = facts.choice.monitor ? nlohmann::json(*facts.choice.monitor) : nlohmann::json(nullptr);
  display["fullscreen"] = facts.choice.fullscreen;
  display["active"] = std::move(active);
  display["missing"] = facts.missing;
  display["gpuMismatch"] = facts.gpu_mismatch;
  nlohmann::json payload = nlohmann::json::object();
  payload["displays"] = entries_json(display_entries(screens, facts.primary));
  payload["display"] = std::move(display);
  return payload;
}

}  // namespace orvex
