#include "platform/win32/win32_net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace orvex::win32 {

Win32Net::Win32Net() {
  WSADATA data{};
  started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Win32Net::~Win32Net() {
  if (started_) WSACleanup();
}

bool Win32Net::loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) {
  if (!started_) return false;
  SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return false;
  u_long non_blocking = 1;
  bool accepted = false;
  if (ioctlsocket(sock, static_cast<long>(FIONBIO), &non_blocking) == 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      accepted = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(sock, &writable);
      FD_SET(sock, &failed);
      const auto millis = limit.count() < 0 ? 0 : limit.count();
      timeval wait{static_cast<long>(millis / 1000), static_cast<long>((millis % 1000) * 1000)};
      if (select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(sock, &writable)) {
        int error = 0;
        int size = sizeof error;
        accepted =
            getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
      }
    }
  }
  closesocket(sock);
  return accepted;
}

}  // namespace orvex::win32
