// The loopback listening check over Winsock: a non-blocking connect bounded
// by the caller's limit; and the holder of a port from the system's table of
// listening sockets (owning process → its token's user).
#pragma once

#include <vector>

#include "core/platform_rules/loopback_listeners.h"
#include "core/ports/net.h"

namespace orvex::win32 {

// Every listening TCP socket with whether its process runs as this user
// (false when that cannot be found out). `complete` is false when a table or
// this process's own user could not be read.
std::vector<ListeningSocket> listening_sockets_of_this_machine(bool& complete);

class Win32Net final : public Net {
 public:
  Win32Net();
  ~Win32Net() override;
  Win32Net(const Win32Net&) = delete;
  Win32Net& operator=(const Win32Net&) = delete;

  bool loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) override;
  // kAnotherUser when the tables cannot be read.
  PortHolder loopback_port_holder(std::uint16_t port) override;

 private:
  bool started_ = false;
};

}  // namespace orvex::win32
