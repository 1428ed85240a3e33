#include "platform/posix/posix_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvex::posix {
namespace {

constexpr std::string_view kListenState = "0A";
// The tables grow with every socket of the machine; a busy server has
// thousands, none has this many bytes of them.
constexpr std::size_t kTableLimit = 64 * 1024 * 1024;

std::optional<std::uint32_t> hex_word(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The kernel prints each 32-bit word of the address as the number it holds
// in memory, so the bytes come back in network order by storing it again.
std::optional<ListenerAddress> table_address(std::string_view hex, bool ipv6) {
  const std::size_t words = ipv6 ? 4 : 1;
  if (hex.size() != words * 8) return std::nullopt;
  ListenerAddress address;
  address.ipv6 = ipv6;
  for (std::size_t word = 0; word < words; ++word) {
    const auto value = hex_word(hex.substr(word * 8, 8));
    if (!value) return std::nullopt;
    std::memcpy(address.bytes.data() + word * 4, &*value, 4);
  }
  return address;
}

std::optional<std::string> read_table(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[16384];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kTableLimit) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::vector<ListeningSocket>> listening_sockets_from_table(std::string_view table, bool ipv6,
                                                                         uid_t me) {
  std::istringstream lines{std::string(table)};
  std::string line;
  // The first line names the columns.
  if (!std::getline(lines, line) || line.find("local_address") == std::string::npos) return std::nullopt;
  std::vector<ListeningSocket> sockets;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      return std::nullopt;
    }
    if (state != kListenState) continue;
    const auto colon = local.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto address = table_address(std::string_view(local).substr(0, colon), ipv6);
    const auto port = hex_word(std::string_view(local).substr(colon + 1));
    if (!address || !port || *port > 0xFFFF) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long owner = std::strtoul(uid.c_str(), &end, 10);
    const bool uid_read = errno == 0 && end != nullptr && *end == '\0' && !uid.empty() && uid[0] != '-';
    sockets.push_back(ListeningSocket{*address, static_cast<std::uint16_t>(*port),
                                      uid_read && owner == static_cast<unsigned long>(me)});
  }
  return sockets;
}

PortHolder PosixNet::loopback_port_holder(std::uint16_t port) {
  std::vector<ListeningSocket> all;
  const uid_t me = ::geteuid();
  for (const bool ipv6 : {false, true}) {
    const std::string path = tables_folder_ + (ipv6 ? "/tcp6" : "/tcp");
    const auto text = read_table(path);
    // A kernel without IPv6 has no tcp6 table, and then nothing listens there.
    struct stat info {};
    if (!text && ipv6 && ::stat(path.c_str(), &info) != 0 && errno == ENOENT) continue;
    if (!text) return PortHolder::kAnotherUser;
    auto sockets = listening_sockets_from_table(*text, ipv6, me);
    if (!sockets) return PortHolder::kAnotherUser;
    all.insert(all.end(), sockets->begin(), sockets->end());
  }
  return holder_of(all, port);
}

bool PosixNet::loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool listening = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    listening = true;
  } else if (errno == EINPROGRESS) {
    pollfd poll_fd{fd, POLLOUT, 0};
    int ready = 0;
    do {
      ready = ::poll(&poll_fd, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready > 0) {
      int error = 0;
      socklen_t length = sizeof error;
      listening = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
  }
  ::close(fd);
  return listening;
}

}  // namespace orvex::posix
