// Whoever listens on the backend's port first is the dashboard: it receives
// every command the kiosk carries out, the loopback grant and the user's
// stored data for that origin. On a machine with several users that may be
// someone else's program, so a listener counts as the backend only when it
// belongs to the user the shell runs as.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "core/log/log_sink.h"
#include "core/ports/net.h"

namespace orvex {

// "port N is held by another user".
std::string port_held_message(std::uint16_t port);

// Evaluated in the kiosk when its hand-over to the port was refused: the
// splash page keeps waiting and says why; any other page ignores it.
std::string port_held_script(std::uint16_t port);

class PortHolderCheck {
 public:
  PortHolderCheck(Net& net, LogSink& log) : net_(net), log_(log) {}

  // False when another user holds the port (or its holder cannot be told);
  // that is logged once ("backend" line) until the port is seen free or
  // ours again. Any thread.
  bool not_held_by_another_user(std::uint16_t port);
  // True only when this user holds the port.
  bool held_by_this_user(std::uint16_t port);

 private:
  PortHolder ask(std::uint16_t port);

  Net& net_;
  LogSink& log_;
  std::mutex mutex_;
  std::set<std::uint16_t> reported_;
};

}  // namespace orvex
