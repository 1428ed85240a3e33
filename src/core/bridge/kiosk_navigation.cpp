#include "core/bridge/kiosk_navigation.h"

#include "core/backend/port_holder_check.h"
#include "core/bridge/hand_off_limit.h"
#include "core/ports/opener.h"
#include "core/url/command_argument.h"
#include "core/url/percent_encoding.h"
#include "core/url/url.h"

namespace orvex {

bool is_hand_off_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

bool is_loopback_host(std::string_view hostname, const BuiltinOrigin& origin) {
  return hostname == "127.0.0.1" || hostname == "localhost" || hostname == "[::1]" ||
         (!origin.host.empty() && hostname == origin.host);
}

namespace {

// The port a URL's origin has: the URL record keeps none for the scheme's default.
std::optional<std::uint16_t> origin_port(const Url& url) {
  return url.port_number() ? url.port_number() : default_port(url.scheme());
}

bool is_trusted_document(const Url& url, const BuiltinOrigin& origin, std::uint16_t backend_port) {
  const std::string host = url.hostname();
  if (url.scheme() == "http" && (host == "127.0.0.1" || host == "localhost") &&
      origin_port(url) == backend_port)
    return true;
  return !origin.host.empty() && url.scheme() == origin.scheme && host == origin.host &&
         origin_port(url) == default_port(origin.scheme);
}

// A blob's document carries the origin that made it: only the dashboard's
// and the built-in pages' own blobs may become the top document.
bool is_trusted_blob(const Url& url, const BuiltinOrigin& origin, std::uint16_t backend_port) {
  const auto inner = parse_url(url.pathname());
  return inner && is_trusted_document(*inner, origin, backend_port);
}

}  // namespace

bool is_trusted_document(std::string_view url, const BuiltinOrigin& origin, std::uint16_t backend_port,
                         const Idna* idna) {
  if (url.empty()) return false;
  const auto parsed = parse_url(url, nullptr, idna);
  return parsed && is_trusted_document(*parsed, origin, backend_port);
}

NavigationPlan plan_navigation(const std::optional<Url>& url, const NavigationRequest& request,
                               bool trusted_top, const BuiltinOrigin& origin, std::uint16_t backend_port) {
  NavigationPlan plan;
  if (!url) return plan;  // nothing a browser would load; refused
  const std::string& scheme = url->scheme();
  if (auto command = command_request(scheme, command_argument(*url), url->query())) {
    // Any other top document (a framed site's blob, another service) drives
    // nothing; nor does a frame that navigates the top after a tap in itself.
    const bool gesture_ok = !request.user_initiated || request.top_document_gesture;
    if (trusted_top && gesture_ok) plan.command = std::move(command);
    return plan;
  }
  const bool web = scheme == "http" || scheme == "https";
  // A built-in scheme of http or https would otherwise open the kiosk to the
  // whole web; there the built-in host below is what counts.
  if (!web && scheme == origin.scheme) {
    plan.verdict = NavigationVerdict::kAllow;
    return plan;
  }
  // A data: document has an origin of its own that no one can check.
  if (scheme == "data") return plan;
  if (scheme == "about") {
    if (url->pathname() == "blank") plan.verdict = NavigationVerdict::kAllow;
    return plan;
  }
  if (scheme == "blob") {
    if (is_trusted_blob(*url, origin, backend_port)) plan.verdict = NavigationVerdict::kAllow;
    return plan;
  }
  if (web && is_loopback_host(url->hostname(), origin)) {
    // Another service on this machine (another user's, maybe) is no part of
    // the shell's world, nor anything to give to the system's browser.
    const bool builtin = !origin.host.empty() && url->hostname() == origin.host;
    if (builtin || origin_port(*url) == backend_port) plan.verdict = NavigationVerdict::kAllow;
    return plan;
  }
  if (is_hand_off_scheme(scheme)) {
    plan.verdict = NavigationVerdict::kHandOff;
    // The handler's command line may put the text in quotes ("%1"): nothing
    // that could close them or start another argument may reach it.
    plan.hand_off = escape_outside_url_code_points(url->href());
  }
  return plan;
}

NavigationPlan plan_navigation(const NavigationRequest& request, const BuiltinOrigin& origin,
                               std::uint16_t backend_port, const Idna* idna) {
  const bool trusted_top = is_trusted_document(request.top_document_url, origin, backend_port, idna);
  return plan_navigation(parse_url(request.url, nullptr, idna), request, trusted_top, origin, backend_port);
}

std::optional<std::uint16_t> loopback_web_port(std::string_view url, const Idna* idna) {
  const auto parsed = parse_url(url, nullptr, idna);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  const std::string host = parsed->hostname();
  if (host != "127.0.0.1" && host != "localhost" && host != "[::1]") return std::nullopt;
  return parsed->port_number() ? parsed->port_number() : default_port(parsed->scheme());
}

KioskNavigation::KioskNavigation(ShellCommands& commands, CommandThreads& threads, Opener& opener,
                                 BuiltinOrigin origin, const std::atomic<std::uint16_t>& backend_port,
                                 const Idna* idna)
    : commands_(commands),
      threads_(threads),
      opener_(opener),
      origin_(std::move(origin)),
      backend_port_(backend_port),
      idna_(idna) {}

NavigationDecision KioskNavigation::decide(const NavigationRequest& request) {
  const NavigationPlan plan = plan_navigation(request, origin_, backend_port_.load(), idna_);
  switch (plan.verdict) {
    case NavigationVerdict::kAllow:
      if (leads_to_another_users_port(request.url)) return NavigationDecision::kRefuse;
      return NavigationDecision::kAllow;
    case NavigationVerdict::kHandOff:
      if (limit_ == nullptr || limit_->admit()) opener_.open(plan.hand_off);  // its failure is dropped
      return NavigationDecision::kRefuse;
    case NavigationVerdict::kRefuse:
      break;
  }
  if (plan.command) dispatch_command(*plan.command, commands_, threads_);
  return NavigationDecision::kRefuse;
}

bool KioskNavigation::leads_to_another_users_port(std::string_view url) {
  if (holders_ == nullptr) return false;
  const auto port = loopback_web_port(url, idna_);
  if (!port || holders_->not_held_by_another_user(*port)) return false;
  if (on_held_) on_held_(*port);
  return true;
}

}  // namespace orvex
