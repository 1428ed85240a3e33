// Which listening sockets a connection to a loopback address can reach, and
// what a socket table says about who holds a port. Both adapters read their
// system's table of listening sockets and answer from these.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/ports/net.h"

namespace orvex {

// An address as the socket tables give it, in network byte order; an IPv4
// address takes the first four bytes.
struct ListenerAddress {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};
};

// 127.0.0.0/8 and 0.0.0.0; ::1, ::, and IPv4-mapped forms of the IPv4 ones.
// A wildcard listener takes loopback connections too, so it counts.
bool reaches_loopback(const ListenerAddress& address);

struct ListeningSocket {
  ListenerAddress address;
  std::uint16_t port = 0;
  // Whether the socket's owner is the user this process runs as; false also
  // when the owner could not be found out.
  bool owned_by_this_user = false;
};

// kNobody when no socket of the list listens on the port at an address that
// reaches loopback; kThisUser when all of those are ours; else kAnotherUser.
PortHolder holder_of(const std::vector<ListeningSocket>& listeners, std::uint16_t port);

}  // namespace orvex
