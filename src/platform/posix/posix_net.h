// The loopback listening check over BSD sockets.
#pragma once

#include "core/ports/net.h"

namespace orvex::posix {

class PosixNet final : public Net {
 public:
  bool loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) override;
};

}  // namespace orvex::posix
