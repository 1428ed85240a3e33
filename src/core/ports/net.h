// The loopback listening check.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvex {

class Net {
 public:
  virtual ~Net() = default;
  // Opens a TCP connection to 127.0.0.1:port within the limit and closes it at
  // once; true when something accepted it. Nothing is sent.
  virtual bool loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) = 0;
};

}  // namespace orvex
