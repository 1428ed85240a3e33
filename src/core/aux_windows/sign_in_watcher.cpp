#include "core/aux_windows/sign_in_watcher.h"

#include <algorithm>
#include <array>

#include "core/url/url.h"
#include "orvex/build_settings.h"

namespace orvex {
namespace {

constexpr std::array<std::string_view, 3> kSignInPathPrefixes = {"/login", "/signup", "/passport"};

}  // namespace

StreamingHosts streaming_hosts(std::string_view bare_domain) {
  const std::string bare(bare_domain);
  return {bare, "www." + bare, "m." + bare};
}

StreamingHosts built_in_streaming_hosts() {
  StreamingHosts hosts = streaming_hosts(build::kStreamingDomain);
  hosts.sign_in_helpers = host_list(build::kSignInHosts);
  return hosts;
}

std::vector<std::string> host_list(std::string_view comma_separated) {
  std::vector<std::string> hosts;
  std::string host;
  const auto flush = [&] {
    if (!host.empty()) hosts.push_back(host);
    host.clear();
  };
  for (const char c : comma_separated) {
    if (c == ',') {
      flush();
    } else if (c != ' ' && c != '\t') {
      host += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  flush();
  return hosts;
}

std::string sign_in_address(const StreamingHosts& hosts) {
  return "https://" + hosts.www + "/login";
}

SignInStep judge_sign_in_navigation(std::string_view url, const StreamingHosts& hosts, const Idna* idna) {
  const auto parsed = parse_url(url, nullptr, idna);
  if (!parsed || parsed->scheme() != "https") return SignInStep::kRefuse;
  if (!parsed->has_host()) return SignInStep::kRefuse;
  const std::string host = parsed->hostname();
  // The services on this machine are no business of a sign-in page.
  const bool ipv4_loopback =
      host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
  if (host == "localhost" || ipv4_loopback || host.starts_with("[") || host == "0.0.0.0")
    return SignInStep::kRefuse;
  if (std::find(hosts.sign_in_helpers.begin(), hosts.sign_in_helpers.end(), host) !=
      hosts.sign_in_helpers.end())
    return SignInStep::kAllow;
  if (host != hosts.bare && host != hosts.www && host != hosts.m) return SignInStep::kHandOff;
  const std::string path = parsed->pathname();
  for (const auto prefix : kSignInPathPrefixes) {
    if (path.starts_with(prefix)) return SignInStep::kAllow;
  }
  return SignInStep::kComplete;
}

}  // namespace orvex
