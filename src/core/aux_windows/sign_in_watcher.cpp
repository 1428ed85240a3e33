#include "core/aux_windows/sign_in_watcher.h"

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
  return streaming_hosts(build::kStreamingDomain);
}

std::string sign_in_address(const StreamingHosts& hosts) {
  return "https://" + hosts.www + "/login";
}

SignInStep judge_sign_in_navigation(std::string_view url, const StreamingHosts& hosts, const Idna* idna) {
  const auto parsed = parse_url(url, nullptr, idna);
  if (!parsed || parsed->scheme() != "https") return SignInStep::kRefuse;
  if (!parsed->has_host()) return SignInStep::kAllow;
  const std::string host = parsed->hostname();
  if (host != hosts.bare && host != hosts.www && host != hosts.m) return SignInStep::kAllow;
  const std::string path = parsed->pathname();
  for (const auto prefix : kSignInPathPrefixes) {
    if (path.starts_with(prefix)) return SignInStep::kAllow;
  }
  return SignInStep::kComplete;
}

}  // namespace orvex
