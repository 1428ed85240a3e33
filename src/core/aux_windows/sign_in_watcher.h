// Telling from the login window's navigations when the user has signed in:
// the service leaves its sign-in pages for any other page of its own site.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class Idna;

// The service's three host names. The bare domain is a build setting; the
// www and m hosts put their label in front of it.
struct StreamingHosts {
  std::string bare;
  std::string www;
  std::string m;
  // Other hosts the window may show: the service's sign-in services and the
  // identity providers it offers (a build setting).
  std::vector<std::string> sign_in_helpers;
};

StreamingHosts streaming_hosts(std::string_view bare_domain);
// The hosts of the domain this shell was built for, with the sign-in hosts
// it was built with.
StreamingHosts built_in_streaming_hosts();

// The comma-separated list of a build setting, lower-cased, without blanks
// or empty entries.
std::vector<std::string> host_list(std::string_view comma_separated);

// The sign-in page the window opens: https, the www host, "/login".
std::string sign_in_address(const StreamingHosts& hosts);

enum class SignInStep {
  kRefuse,    // not https, or a loopback host: the navigation does not happen
  kAllow,     // still signing in, or one of the sign-in helpers' hosts
  kHandOff,   // another site: the system's browser shows it, the window stays
  kComplete,  // the service's own site outside its sign-in pages
};

// Hosts are compared exactly after the URL parser's normalisation (lower
// case, IDNA through `idna` when given); the sign-in pages are the paths that
// begin with "/login", "/signup" or "/passport", as plain prefixes.
SignInStep judge_sign_in_navigation(std::string_view url, const StreamingHosts& hosts, const Idna* idna);

}  // namespace orvex
