#include "core/backend/backend_access.h"

#include <optional>

#include "core/url/url.h"

namespace orvex {

bool may_reach_backend(std::string_view requesting_url, const BuiltinOrigin& builtin,
                       std::uint16_t backend_port) {
  const std::optional<Url> url = parse_url(requesting_url);
  if (!url || !url->has_host()) return false;
  // The origin's port: the URL record keeps none when it is the scheme's default.
  const std::optional<std::uint16_t> port =
      url->port_number() ? url->port_number() : default_port(url->scheme());
  const bool is_builtin = !builtin.host.empty() && url->scheme() == builtin.scheme &&
                          url->hostname() == builtin.host && port == default_port(builtin.scheme);
  const bool is_backend = url->scheme() == "http" && url->hostname() == "127.0.0.1" && port == backend_port;
  return is_builtin || is_backend;
}

bool grants_permission(PermissionRequestKind kind, bool page_may_reach_backend, bool kept_out_of_profile) {
  return kind == PermissionRequestKind::kLoopbackNetwork && page_may_reach_backend && kept_out_of_profile;
}

}  // namespace orvex
