// Hosts of URLs: domains, IPv4 and IPv6 addresses, opaque hosts of
// non-special schemes, and the empty host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class Idna;

enum class HostKind { kDomain, kIpv4, kIpv6, kOpaque, kEmpty };

struct Host {
  HostKind kind = HostKind::kEmpty;
  // The serialised host as the URL shows it: "example.com", "127.0.0.1",
  // "[::1]" (with brackets), the opaque host's text, or "" for the empty host.
  std::string text;
  std::uint32_t ipv4 = 0;               // kIpv4 only
  std::array<std::uint16_t, 8> ipv6{};  // kIpv6 only
};

// Parses the text between the authority's "@" and its port (still
// percent-encoded). `opaque` is true for non-special schemes. A domain with
// non-ASCII characters (also when percent-encoded) needs `idna`; without it
// such a host fails.
std::optional<Host> parse_host(std::string_view input, bool opaque, const Idna* idna);

// Address forms on their own, for callers that test a text for an address.
// "0x7f.1", "2130706433" and "0177.0.0.1" are all 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
// Without the brackets: "::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1".
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);

std::string serialize_ipv4(std::uint32_t address);
// Shortest form without brackets: "::1", "2001:db8::1".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

}  // namespace orvex
