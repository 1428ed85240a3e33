/*
 * Checks and builds the updater's request URLs with ASCII-only helpers. url_scheme reads a
 * lower-cased scheme, is_requestable_https_url checks the shape of an https URL, and
 * fill_endpoint_placeholders swaps placeholders for values, percent-encoding only the version.
 */
#include "core/update/endpoint.h"

#include <array>
#include <utility>

namespace orvex::update {
namespace {

bool is_alpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    // Searching resumes after the inserted text, so a value containing `from` is not replaced
    // again and the loop ends.
    position += to.size();
  }
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  if (url.empty() || !is_alpha(url.front())) return std::nullopt;
  std::string scheme;
  for (const char c : url) {
    if (c == ':') return scheme;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower(c);
  }
  return std::nullopt;
}

bool is_requestable_https_url(std::string_view url) {
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // Any space, control byte or DEL anywhere fails the URL before parsing.
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  if (url_scheme(url) != "https") return false;
  // The scheme matched regardless of case, so six characters are skipped whatever their case.
  std::string_view rest = url.substr(std::string_view("https:").size());
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // Anything up to the last '@' is user information and is dropped.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    // E.g. "[]" (close at 1) or a missing ']' fails; after ']' only a port may follow.
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view after = host.substr(close + 1);
    if (!after.empty() && after.front() != ':') return false;
    host = host.substr(0, close + 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    // Digits only, and an empty port is included: "a:443" and "a:" pass, "a:8x" fails.
    const std::string_view port = host.substr(colon + 1);
    for (const char c : port) {
      if (!is_digit(c)) return false;
    }
    host = host.substr(0, colon);
  }
  return !host.empty();
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // E.g. "1.0 beta+1" becomes "1.0%20beta%2B1".
    if (is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string fill_endpoint_placeholders(std::string_view endpoint, const EndpointValues& values) {
  const std::string version = percent_encode(values.current_version);
  const std::array<std::pair<std::string_view, std::string_view>, 4> names = {{
      {"current_version", version},
      {"target", values.target},
      {"arch", values.arch},
      {"bundle_type", values.bundle_type},
  }};
  std::string url(endpoint);
  for (const auto& [name, value] : names) {
    // Target, arch and bundle type go in as they are.
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : names) {
    replace_all(url, "{{" + std::string(name) + "}}", value);
  }
  return url;
}

}  // namespace orvex::update
