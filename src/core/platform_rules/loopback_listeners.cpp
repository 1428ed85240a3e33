/*
 * Classifies listener addresses as reaching loopback or not, then scans a socket table for a
 * port's holders.
 */
#include "core/platform_rules/loopback_listeners.h"

#include <algorithm>

namespace orvex {
namespace {

bool ipv4_reaches_loopback(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return a == 127 || (a == 0 && b == 0 && c == 0 && d == 0);
}

}  // namespace

bool reaches_loopback(const ListenerAddress& address) {
  const auto& bytes = address.bytes;
  // An IPv4 address occupies the first four bytes.
  if (!address.ipv6) return ipv4_reaches_loopback(bytes[0], bytes[1], bytes[2], bytes[3]);
  const bool first_ten_zero = std::all_of(bytes.begin(), bytes.begin() + 10, [](auto b) { return b == 0; });
  if (!first_ten_zero) return false;
  const bool zero_11_12 = bytes[10] == 0 && bytes[11] == 0;
  const bool mapped = bytes[10] == 0xFF && bytes[11] == 0xFF;
  // For an IPv4-mapped address (::ffff:a.b.c.d), the embedded IPv4 address is judged.
  if (mapped) return ipv4_reaches_loopback(bytes[12], bytes[13], bytes[14], bytes[15]);
  if (!zero_11_12) return false;
  const bool any = bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] == 0;
  const bool one = bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] == 1;
  // Only :: (any) and ::1 remain as loopback-reaching IPv6 addresses.
  return any || one;
}

PortHolder holder_of(const std::vector<ListeningSocket>& listeners, std::uint16_t port) {
  PortHolder holder = PortHolder::kNobody;
  for (const ListeningSocket& socket : listeners) {
    if (socket.port != port || !reaches_loopback(socket.address)) continue;
    // One matching socket owned by another user settles the answer, even after sockets of this
    // user were seen.
    if (!socket.owned_by_this_user) return PortHolder::kAnotherUser;
    holder = PortHolder::kThisUser;
  }
  return holder;
}

}  // namespace orvex
