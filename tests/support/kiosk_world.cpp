#include "tests/support/kiosk_world.h"

#include <cstdio>

namespace orvex::test {

ScreenInfo primary_1080(std::string name) {
  ScreenInfo screen = sim::make_screen(std::move(name), 1920, 1080, 0, 0);
  screen.work_height = 1040;
  return screen;
}

ScreenInfo edge_at(std::int32_t x, std::int32_t y, std::string name) {
  return sim::make_screen(std::move(name), 2560, 720, x, y);
}

DisplayPrefs screen_prefs(const std::string& monitor, const std::string& fingerprint, bool fullscreen) {
  DisplayPrefs prefs;
  prefs.placement = PlacementMode::kScreen;
  prefs.monitor = monitor;
  prefs.monitor_fingerprint = fingerprint;
  prefs.fullscreen = fullscreen;
  return prefs;
}

DisplayPrefs mode_prefs(PlacementMode mode, bool fullscreen) {
  DisplayPrefs prefs;
  prefs.placement = mode;
  prefs.fullscreen = fullscreen;
  return prefs;
}

std::string notice_line(const nlohmann::json& payload) {
  const auto& display = payload.at("display");
  std::string line = "notice active=";
  line += display.at("active").is_null() ? "null" : display.at("active").get<std::string>();
  if (display.at("missing").get<bool>()) line += " missing";
  if (display.at("gpuMismatch").get<bool>()) line += " gpu";
  return line;
}

KioskWorld::KioskWorld(ScreenList screen_list, std::optional<DisplayPrefs> prefs)
    : placement(PlacementPorts{shell, screens, store, live, state, log, last_message},
                PlacementHooks{[this] {
                                 std::lock_guard lock(mutex_);
                                 ++sign_in_syncs_;
                               },
                               [this](const nlohmann::json& payload) {
                                 {
                                   std::lock_guard lock(mutex_);
                                   notices_.push_back(payload);
                                 }
                                 trace.record("notice",
                                              notice_line(payload).substr(std::string("notice ").size()));
                               },
                               [this]() -> std::optional<std::string_view> {
                                 std::lock_guard lock(mutex_);
                                 return gpu_flag_;
                               },
                               [this] {
                                 state.collapsed_to_bubble.store(false);
                                 trace.record("bubble", "left");
                               }}) {
  screens.set_screens(std::move(screen_list));
  if (prefs) store.save(*prefs);
  live.publish(store.load());
}

void KioskWorld::start_kiosk(bool visible) {
  WindowOptions options;
  options.label = "main";
  options.title = "Orvex";
  options.content = BuiltinPage{"/index.html"};
  options.inner_size = LogicalSize{1280, 720};
  options.min_inner_size = LogicalSize{640, 240};
  options.decorations = false;
  options.skip_taskbar = true;
  options.visible = visible;
  options.focused = visible;
  shell.create_window(options);
  kiosk = shell.sim_window("main");
  live.publish(store.load());
  placement.place_kiosk();
  clear();
}

std::vector<std::string> KioskWorld::ops() const {
  std::string handle_text;
  if (kiosk) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(kiosk->native_handle().value_or(0)));
    handle_text = text;
  }
  std::vector<std::string> result;
  for (std::string entry : trace.entries()) {
    const std::string own = "window main: ";
    if (entry.rfind(own, 0) == 0) {
      entry.erase(0, own.size());
    } else if (!handle_text.empty()) {
      if (const auto at = entry.find(handle_text); at != std::string::npos) {
        entry.replace(at, handle_text.size(), "kiosk");
      }
    }
    if (entry.rfind("notice: ", 0) == 0) entry.erase(6, 1);
    result.push_back(entry);
  }
  return result;
}

std::string KioskWorld::display_json_path() const {
  return *store.path();
}

std::string KioskWorld::file_text() {
  std::string bytes;
  if (auto read = files.read(display_json_path(), 1 << 20)) bytes = *read;
  return bytes;
}

std::string KioskWorld::file() {
  if (!files.is_regular_file(display_json_path())) return "none";
  const DisplayPrefs prefs = store.load();
  return std::string(placement_word(prefs.placement)) + " " + prefs.monitor.value_or("-") + " " +
         prefs.monitor_fingerprint.value_or("-") + (prefs.fullscreen ? " full" : " windowed");
}

void KioskWorld::clear() {
  trace.clear();
  log.clear();
}

int KioskWorld::sign_in_syncs() const {
  std::lock_guard lock(mutex_);
  return sign_in_syncs_;
}

std::vector<nlohmann::json> KioskWorld::notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

void KioskWorld::set_chosen_gpu_flag(std::optional<std::string_view> flag) {
  std::lock_guard lock(mutex_);
  gpu_flag_ = flag;
}

}  // namespace orvex::test
