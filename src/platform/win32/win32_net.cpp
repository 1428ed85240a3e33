#include "platform/win32/win32_net.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>

#include <cstring>
#include <vector>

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

namespace {

// The user a process runs as; false when the process or its token cannot be
// opened (a process of another user usually cannot).
bool same_user(DWORD pid, PSID me) {
  if (pid == GetCurrentProcessId()) return true;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  HANDLE token = nullptr;
  bool same = false;
  if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      same = EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, me) != FALSE;
    }
    CloseHandle(token);
  }
  CloseHandle(process);
  return same;
}

// The table of one address family; empty with false when it cannot be read.
bool listener_table(ULONG family, std::vector<unsigned char>& table) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(table.size());
    const DWORD status = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, family,
                                             TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (status == NO_ERROR) return true;
    if (status != ERROR_INSUFFICIENT_BUFFER) return false;
    // The table grows between the two calls when sockets open meanwhile.
    table.resize(size + 4096);
  }
  return false;
}

}  // namespace

std::vector<ListeningSocket> listening_sockets_of_this_machine(bool& complete) {
  std::vector<ListeningSocket> sockets;
  complete = false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sockets;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> me_buffer(size);
  const bool known = size != 0 && GetTokenInformation(token, TokenUser, me_buffer.data(), size, &size);
  CloseHandle(token);
  if (!known) return sockets;
  PSID me = reinterpret_cast<TOKEN_USER*>(me_buffer.data())->User.Sid;

  std::vector<unsigned char> table;
  if (!listener_table(AF_INET, table)) return sockets;
  const auto* v4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
  for (DWORD i = 0; i < v4->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = v4->table[i];
    ListeningSocket socket;
    std::memcpy(socket.address.bytes.data(), &row.dwLocalAddr, 4);
    socket.port = ntohs(static_cast<u_short>(row.dwLocalPort & 0xFFFF));
    socket.owned_by_this_user = same_user(row.dwOwningPid, me);
    sockets.push_back(socket);
  }
  table.clear();
  // A machine without IPv6 has no such table; nothing listens there then.
  if (listener_table(AF_INET6, table)) {
    const auto* v6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table.data());
    for (DWORD i = 0; i < v6->dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& row = v6->table[i];
      ListeningSocket socket;
      socket.address.ipv6 = true;
      std::memcpy(socket.address.bytes.data(), row.ucLocalAddr, 16);
      socket.port = ntohs(static_cast<u_short>(row.dwLocalPort & 0xFFFF));
      socket.owned_by_this_user = same_user(row.dwOwningPid, me);
      sockets.push_back(socket);
    }
  }
  complete = true;
  return sockets;
}

PortHolder Win32Net::loopback_port_holder(std::uint16_t port) {
  bool complete = false;
  const auto sockets = listening_sockets_of_this_machine(complete);
  if (!complete) return PortHolder::kAnotherUser;
  return holder_of(sockets, port);
}

}  // namespace orvex::win32
