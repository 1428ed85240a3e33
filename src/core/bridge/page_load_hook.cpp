#include "core/bridge/page_load_hook.h"

#include "core/bridge/kiosk_evaluation.h"
#include "core/bridge/legacy_rescue_script.h"
#include "core/ports/clock.h"
#include "core/ports/window_shell.h"
#include "core/state/shell_state.h"
#include "core/threads/spawner.h"
#include "core/url/url.h"

namespace orvex {
namespace {

constexpr std::string_view kKioskWindow = "main";

}  // namespace

bool is_backend_page(std::string_view url, const Idna* idna) {
  const auto parsed = parse_url(url, nullptr, idna);
  if (!parsed) return false;
  const std::string host = parsed->hostname();
  return host == "127.0.0.1" || host == "localhost";
}

PageLoadHook::PageLoadHook(ShellState& state, WindowShell& shell, Spawner& spawner, Clock& clock,
                           Actions actions, std::string shell_version, const Idna* idna)
    : state_(state),
      shell_(shell),
      spawner_(spawner),
      clock_(clock),
      actions_(std::move(actions)),
      shell_version_(std::move(shell_version)),
      idna_(idna) {}

void PageLoadHook::on_page_load(std::string_view url) {
  if (!is_backend_page(url, idna_)) return;
  if (!state_.update_check_started.exchange(true) && actions_.start_update_check)
    actions_.start_update_check();
  if (actions_.send_display_notice) actions_.send_display_notice();
  if (state_.legacy_rescue_started.exchange(true)) return;
  spawner_.spawn_or_fail("", [&shell = shell_, &clock = clock_, version = shell_version_] {
    clock.sleep_for(kLegacyRescueDelay);
    evaluate_in_kiosk(shell, legacy_rescue_script(version));
  });
}

void PageLoadHook::on_page_failed(std::string_view label, std::string_view url) {
  if (label != kKioskWindow || !is_backend_page(url, idna_)) return;
  if (actions_.back_to_splash) actions_.back_to_splash(std::string(url));
}

}  // namespace orvex
