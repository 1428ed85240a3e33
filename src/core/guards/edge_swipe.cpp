#include "core/guards/edge_swipe.h"

#include "core/platform_rules/windows_paths.h"

namespace orvex {
namespace {

constexpr const char* kEdgeUiKey = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\EdgeUI";

}  // namespace

ProcessSpec edge_swipe_off_command(const Env& env) {
  return ProcessSpec{reg_program(env),
                     {"add", kEdgeUiKey, "/v", "AllowEdgeSwipe", "/t", "REG_DWORD", "/d", "0", "/f"},
                     ConsoleMode::kNoWindow,
                     false};
}

ProcessSpec edge_swipe_on_command(const Env& env) {
  return ProcessSpec{
      reg_program(env), {"delete", kEdgeUiKey, "/v", "AllowEdgeSwipe", "/f"}, ConsoleMode::kNoWindow, false};
}

EdgeSwipe::EdgeSwipe(PrefsStore& prefs, Processes& processes, const Env& env)
    : prefs_(prefs), processes_(processes), env_(env) {}

void EdgeSwipe::run_reg(const ProcessSpec& command) {
  // Exit status, a failure to start and a hang are all ignored: without
  // administrator rights reg.exe fails, and that is expected.
  processes_.run(command, kRegWaitBound);
}

void EdgeSwipe::home_gesture_switch(bool on) {
  prefs_.update_prefs([on](DisplayPrefs& prefs) { prefs.swipe_home = on; });
  run_reg(on ? edge_swipe_off_command(env_) : edge_swipe_on_command(env_));
}

void EdgeSwipe::apply_policy_at_startup() {
  if (prefs_.load().swipe_home) run_reg(edge_swipe_off_command(env_));
}

}  // namespace orvex
