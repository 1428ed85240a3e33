// The loopback listening check over Winsock: a non-blocking connect bounded
// by the caller's limit.
#pragma once

#include "core/ports/net.h"

namespace orvex::win32 {

class Win32Net final : public Net {
 public:
  Win32Net();
  ~Win32Net() override;
  Win32Net(const Win32Net&) = delete;
  Win32Net& operator=(const Win32Net&) = delete;

  bool loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) override;

 private:
  bool started_ = false;
};

}  // namespace orvex::win32
