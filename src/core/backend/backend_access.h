// Which pages may reach the backend on the loopback address when the web view
// asks (a browser's local network access check). The built-in splash is served
// from memory, so the browser does not count it as a loopback page and blocks
// its probe unless this grants it; the dashboard is the backend's own page.
// Nothing else is granted here.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/ports/window_shell.h"

namespace orvex {

// True when the URL's origin is the built-in pages' origin or the backend's
// "http://127.0.0.1:<port>". A URL that does not parse is refused.
bool may_reach_backend(std::string_view requesting_url, const BuiltinOrigin& builtin,
                       std::uint16_t backend_port);

// A web view's permission request as its SDK names it: the loopback-network
// kind (pages reaching services on this machine), a kind the SDK names for
// something else (camera, geolocation, ...), or a value the SDK does not name
// at all (the unknown kind, the local-network kind for devices on the LAN,
// whatever a later runtime adds).
enum class PermissionRequestKind { kLoopbackNetwork, kOtherNamed, kUnnamed };

// Whether such a request is granted: only the loopback-network kind, only
// for a page may_reach_backend lets through, and only when the grant stays
// out of the web view's profile (a saved grant would outlive this run's port
// and hold for whoever serves that origin later). Everything else keeps the
// runtime's default.
bool grants_permission(PermissionRequestKind kind, bool page_may_reach_backend, bool kept_out_of_profile);

}  // namespace orvex
