#include "core/backend/loopback_requests.h"

#include <algorithm>
#include <optional>

#include "core/url/url.h"

namespace orvex {
namespace {

bool is_ipv4_loopback_or_any(std::string_view host) {
  if (host.find_first_not_of("0123456789.") != std::string_view::npos) return false;
  return host.starts_with("127.") || host == "0.0.0.0";
}

bool is_ipv6_loopback_or_any(std::string_view host) {
  if (host == "[::1]" || host == "[::]") return true;
  // The parser writes an IPv4-mapped address in hexadecimal: [::ffff:7f00:1].
  if (!host.starts_with("[::ffff:")) return false;
  const std::string_view rest = host.substr(8);
  return rest.starts_with("7f") || rest.starts_with("0:") || rest == "0]";
}

// The WebKit rule patterns have no alternation: one rule per host form.
// "[^:]+://" matches any scheme (http, https, ws, wss).
constexpr const char* kLoopbackPatterns[] = {
    "^[^:]+://127\\\\.[0-9]+\\\\.[0-9]+\\\\.[0-9]+[:/]",
    "^[^:]+://0\\\\.0\\\\.0\\\\.0[:/]",
    "^[^:]+://localhost\\\\.?[:/]",
    "^[^:]+://[^/:]*\\\\.localhost\\\\.?[:/]",
    "^[^:]+://\\\\[::1?\\\\]",
    "^[^:]+://\\\\[::ffff:",
};

}  // namespace

bool is_loopback_request(std::string_view request_url) {
  const std::optional<Url> url = parse_url(request_url);
  if (!url || !url->has_host()) return false;
  std::string host = url->hostname();
  if (host.ends_with('.')) host.pop_back();
  return is_ipv4_loopback_or_any(host) || is_ipv6_loopback_or_any(host) || host == "localhost" ||
         host.ends_with(".localhost");
}

bool loopback_request_allowed(std::string_view request_url, const std::vector<std::uint16_t>& ports) {
  if (!is_loopback_request(request_url)) return true;
  const std::optional<Url> url = parse_url(request_url);
  if (url->scheme() != "http" || url->hostname() != "127.0.0.1") return false;
  const std::uint16_t port = url->port_number().value_or(std::uint16_t{80});
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

std::string loopback_block_rules(const std::vector<std::uint16_t>& ports) {
  std::string rules = "[";
  const auto add = [&rules](const std::string& pattern, const char* action) {
    if (rules.size() > 1) rules += ",";
    rules += R"({"trigger":{"url-filter":")" + pattern + R"("},"action":{"type":")" + action + R"("}})";
  };
  for (const char* pattern : kLoopbackPatterns) add(pattern, "block");
  for (const std::uint16_t port : ports) {
    const std::string exact = "^http://127\\\\.0\\\\.0\\\\.1:" + std::to_string(port) + "/";
    add(exact, "ignore-previous-rules");
    // Port 80 is the scheme's own and is left out of the written URL.
    if (port == 80) add("^http://127\\\\.0\\\\.0\\\\.1/", "ignore-previous-rules");
  }
  return rules + "]";
}

}  // namespace orvex
