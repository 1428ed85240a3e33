// The loopback listening check, and who holds a listening loopback port.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvex {

// Who holds a TCP port on the loopback side of this machine.
enum class PortHolder {
  // No socket listens on the port on a loopback or wildcard address.
  kNobody,
  // Every such listener belongs to the user this process runs as.
  kThisUser,
  // At least one listener belongs to another user, or its owner cannot be
  // told (a listener whose owner is unknown is never taken for ours).
  kAnotherUser,
};

class Net {
 public:
  virtual ~Net() = default;
  // Opens a TCP connection to 127.0.0.1:port within the limit and closes it at
  // once; true when something accepted it. Nothing is sent.
  virtual bool loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) = 0;
  // The owners of the sockets listening on the port at 127.0.0.1, ::1, a
  // wildcard address of either family or an IPv4-mapped loopback address
  // (every socket a connection to a loopback address of that port could
  // reach), compared with this process's user. Answers from the system's
  // socket table at once, without connecting.
  virtual PortHolder loopback_port_holder(std::uint16_t port) = 0;
};

}  // namespace orvex
