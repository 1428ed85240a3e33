// Fire-and-forget evaluation of a script in the kiosk's current document.
#pragma once

#include <string>

namespace orvex {

class WindowShell;

// Nothing happens when the kiosk window does not exist; the result and any
// error of the evaluation are dropped.
void evaluate_in_kiosk(WindowShell& shell, std::string script);

}  // namespace orvex
