// The loopback listening check over BSD sockets, and the holder of a port
// from Linux's socket tables (/proc/net/tcp and /proc/net/tcp6).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform_rules/loopback_listeners.h"
#include "core/ports/net.h"

namespace orvex::posix {

// The listening sockets of one /proc/net/tcp or tcp6 table, each compared
// with the user `me`; nothing when the text is not such a table.
std::optional<std::vector<ListeningSocket>> listening_sockets_from_table(std::string_view table, bool ipv6,
                                                                         uid_t me);

class PosixNet final : public Net {
 public:
  PosixNet() = default;
  // Reads the tables from another folder than /proc/net (tests).
  explicit PosixNet(std::string tables_folder) : tables_folder_(std::move(tables_folder)) {}

  bool loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) override;
  // Answers kAnotherUser when a table cannot be read: nothing says the port
  // is ours.
  PortHolder loopback_port_holder(std::uint16_t port) override;

 private:
  std::string tables_folder_ = "/proc/net";
};

}  // namespace orvex::posix
