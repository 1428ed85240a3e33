// Which pages may reach the backend on the loopback address when the web view
// asks (a browser's local network access check). The built-in splash is served
// from memory, so the browser does not count it as a loopback page and blocks
// its probe unless this grants it; the dashboard is the backend's own page.
// Nothing else is granted: a remote page in any window stays kept away from
// services on the user's machine.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/ports/window_shell.h"

namespace orvex {

// True when the URL's origin is the built-in pages' origin or the backend's
// "http://127.0.0.1:<port>". A URL that does not parse is refused.
bool may_reach_backend(std::string_view requesting_url, const BuiltinOrigin& builtin,
                       std::uint16_t backend_port);

}  // namespace orvex
