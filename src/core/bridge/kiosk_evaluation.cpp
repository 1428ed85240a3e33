#include "core/bridge/kiosk_evaluation.h"

#include "core/placement/kiosk_placement.h"
#include "core/ports/window_shell.h"

namespace orvex {

void evaluate_in_kiosk(WindowShell& shell, std::string script) {
  if (auto kiosk = shell.find_window(std::string(kKioskLabel))) kiosk->evaluate_script(std::move(script));
}

}  // namespace orvex
