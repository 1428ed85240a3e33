// The few socket calls the suite's page server makes, on POSIX and on
// Winsock alike, so that every web view is served the same pages.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>

namespace orvex::contract {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// A TCP socket; Winsock is started for it the first time.
inline Socket open_stream_socket() {
#ifdef _WIN32
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return kNoSocket;
  return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#else
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

// Stops a listening socket's accept() on another thread, then closes it.
inline void stop_socket(Socket socket) {
#ifdef _WIN32
  ::shutdown(socket, SD_BOTH);
  ::closesocket(socket);
#else
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
#endif
}

inline void close_socket(Socket socket) {
#ifdef _WIN32
  ::closesocket(socket);
#else
  ::close(socket);
#endif
}

inline long receive_some(Socket socket, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(socket, buffer, static_cast<int>(size), 0));
}

// A peer that went away fails the send; it never raises SIGPIPE.
inline void send_all(Socket socket, const char* data, std::size_t size) {
#ifdef _WIN32
  constexpr int kFlags = 0;
#else
  constexpr int kFlags = MSG_NOSIGNAL;
#endif
  while (size > 0) {
    const auto sent = ::send(socket, data, static_cast<int>(size), kFlags);
    if (sent <= 0) return;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
}

}  // namespace orvex::contract
