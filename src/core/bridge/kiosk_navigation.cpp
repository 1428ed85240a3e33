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

NavigationPlan plan_navigation(const std::optional<Url>& url, const BuiltinOrigin& origin) {
  NavigationPlan plan;
  if (!url) return plan;  // nothing a browser would load; refused
  const std::string& scheme = url->scheme();
  if (auto command = command_request(scheme, command_argument(*url), url->query())) {
    plan.command = std::move(command);
    return plan;
  }
  const bool web = scheme == "http" || scheme == "https";
  // A built-in scheme of http or https would otherwise open the kiosk to the
  // whole web; there the built-in host below is what counts.
  if (scheme == "data" || scheme == "blob" || scheme == "about" || (!web && scheme == origin.scheme)) {
    plan.verdict = NavigationVerdict::kAllow;
    return plan;
  }
  if (web && is_loopback_host(url->hostname(), origin)) {
    plan.verdict = NavigationVerdict::kAllow;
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

NavigationPlan plan_navigation(std::string_view url, const BuiltinOrigin& origin, const Idna* idna) {
  return plan_navigation(parse_url(url, nullptr, idna), origin);
}

std::optional<std::uint16_t> loopback_web_port(std::string_view url, const Idna* idna) {
  const auto parsed = parse_url(url, nullptr, idna);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  const std::string host = parsed->hostname();
  if (host != "127.0.0.1" && host != "localhost" && host != "[::1]") return std::nullopt;
  return parsed->port_number() ? parsed->port_number() : default_port(parsed->scheme());
}

KioskNavigation::KioskNavigation(ShellCommands& commands, CommandThreads& threads, Opener& opener,
                                 BuiltinOrigin origin, const Idna* idna)
    : commands_(commands), threads_(threads), opener_(opener), origin_(std::move(origin)), idna_(idna) {}

NavigationDecision KioskNavigation::decide(std::string_view url) {
  const NavigationPlan plan = plan_navigation(url, origin_, idna_);
  switch (plan.verdict) {
    case NavigationVerdict::kAllow:
      if (leads_to_another_users_port(url)) return NavigationDecision::kRefuse;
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
