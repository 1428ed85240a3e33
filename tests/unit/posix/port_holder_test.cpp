// Who holds a loopback port, from Linux's socket tables: the table text, and
// real listeners of this user and of another one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/platform_rules/loopback_listeners.h"
#include "platform/posix/posix_net.h"
#include "tests/support/temp_dir.h"

namespace orvex::posix {
namespace {

constexpr uid_t kNobodyUid = 65534;

const std::string kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::string row(const std::string& local, const std::string& state, const std::string& uid) {
  return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 " + uid +
         "        0 4242 1 0000000000000000 100 0 0 10 0\n";
}

ListenerAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  ListenerAddress address;
  address.bytes = {a, b, c, d};
  return address;
}

ListenerAddress v6(std::initializer_list<std::uint8_t> bytes) {
  ListenerAddress address;
  address.ipv6 = true;
  std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
  return address;
}

TEST(LoopbackListeners, WhichAddressesALoopbackConnectionReaches) {
  struct Case {
    const char* name;
    ListenerAddress address;
    bool reaches;
  };
  const Case cases[] = {
      {"127.0.0.1", v4(127, 0, 0, 1), true},
      {"127.1.2.3", v4(127, 1, 2, 3), true},
      {"0.0.0.0", v4(0, 0, 0, 0), true},
      {"192.168.1.2", v4(192, 168, 1, 2), false},
      {"0.0.0.1", v4(0, 0, 0, 1), false},
      {"::1", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true},
      {"::", v6({}), true},
      {"::ffff:127.0.0.1", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1}), true},
      {"::ffff:0.0.0.0", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}), true},
      {"::ffff:10.0.0.1", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1}), false},
      {"::2", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}), false},
      {"fe80::1", v6({0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), false},
      {"::1:0:0:1", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(reaches_loopback(c.address), c.reaches) << c.name;
}

TEST(LoopbackListeners, OneListenerOfAnotherUserIsEnough) {
  const ListeningSocket ours_v4{v4(127, 0, 0, 1), 3030, true};
  const ListeningSocket theirs_v6{v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 3030, false};
  const ListeningSocket theirs_lan{v4(192, 168, 1, 2), 3030, false};
  const ListeningSocket theirs_other_port{v4(127, 0, 0, 1), 3031, false};
  EXPECT_EQ(holder_of({}, 3030), PortHolder::kNobody);
  EXPECT_EQ(holder_of({ours_v4}, 3030), PortHolder::kThisUser);
  EXPECT_EQ(holder_of({ours_v4, theirs_lan, theirs_other_port}, 3030), PortHolder::kThisUser);
  EXPECT_EQ(holder_of({ours_v4, theirs_v6}, 3030), PortHolder::kAnotherUser);
  EXPECT_EQ(holder_of({theirs_lan}, 3030), PortHolder::kNobody);
}

TEST(ProcNetTables, ListeningRowsAreReadInTheKernelsByteOrder) {
  const uid_t me = 1000;
  // 127.0.0.1:3030 (0BD6) by uid 1000; 0.0.0.0:3031 by uid 0; an
  // established connection on 3030 by uid 0 that must not count.
  const std::string tcp = kHeader + row("0100007F:0BD6", "0A", "1000") + row("00000000:0BD7", "0A", "0") +
                          row("0100007F:0BD6", "01", "0");
  const auto sockets = listening_sockets_from_table(tcp, false, me);
  ASSERT_TRUE(sockets.has_value());
  ASSERT_EQ(sockets->size(), 2u);
  EXPECT_EQ(holder_of(*sockets, 3030), PortHolder::kThisUser);
  EXPECT_EQ(holder_of(*sockets, 3031), PortHolder::kAnotherUser);
  EXPECT_EQ(holder_of(*sockets, 3032), PortHolder::kNobody);

  // [::1]:3030 by uid 0, [::]:3031 by uid 1000, ::ffff:127.0.0.1:3032 by 0.
  const std::string tcp6 = kHeader + row("00000000000000000000000001000000:0BD6", "0A", "0") +
                           row("00000000000000000000000000000000:0BD7", "0A", "1000") +
                           row("0000000000000000FFFF00000100007F:0BD8", "0A", "0");
  const auto sockets6 = listening_sockets_from_table(tcp6, true, me);
  ASSERT_TRUE(sockets6.has_value());
  EXPECT_EQ(holder_of(*sockets6, 3030), PortHolder::kAnotherUser);
  EXPECT_EQ(holder_of(*sockets6, 3031), PortHolder::kThisUser);
  EXPECT_EQ(holder_of(*sockets6, 3032), PortHolder::kAnotherUser);
}

TEST(ProcNetTables, TextThatIsNoTableIsNoAnswer) {
  for (const std::string& text :
       {std::string(""), std::string("garbage\n"), kHeader + row("0100007F0BD6", "0A", "0"),
        kHeader + row("01000Z7F:0BD6", "0A", "0"), kHeader + row("0100007F:10000", "0A", "0"),
        kHeader + "   0: 0100007F:0BD6\n"}) {
    EXPECT_FALSE(listening_sockets_from_table(text, false, 0).has_value()) << text;
  }
  // An unreadable uid is nobody's we know.
  const auto odd = listening_sockets_from_table(kHeader + row("0100007F:0BD6", "0A", "-1"), false, 0);
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(holder_of(*odd, 3030), PortHolder::kAnotherUser);
}

TEST(ProcNetTables, AMissingTableIsAnotherUserNeverOurs) {
  test::TempDir empty;
  EXPECT_EQ(PosixNet(empty.path()).loopback_port_holder(3030), PortHolder::kAnotherUser);
}

// A listener on loopback in a child process that runs as another user; the
// port comes back through a pipe, and the child lives until it is ended.
class ForeignListener {
 public:
  ForeignListener(int family, uid_t uid) {
    int ports[2];
    if (::pipe(ports) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ports[0]);
      std::uint16_t port = 0;
      if (uid == ::geteuid() || (::setgid(uid) == 0 && ::setuid(uid) == 0)) port = listen_on_loopback(family);
      (void)!::write(ports[1], &port, sizeof port);
      ::pause();
      ::_exit(0);
    }
    ::close(ports[1]);
    std::uint16_t port = 0;
    if (pid_ > 0 && ::read(ports[0], &port, sizeof port) == sizeof port && port != 0) port_ = port;
    ::close(ports[0]);
  }
  ~ForeignListener() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  std::optional<std::uint16_t> port() const { return port_; }

  // Binds port 0 on 127.0.0.1 or ::1 and listens; the port, or 0.
  static std::uint16_t listen_on_loopback(int family) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET) {
      auto* address = reinterpret_cast<sockaddr_in*>(&storage);
      address->sin_family = AF_INET;
      address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *address;
    } else {
      auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
      address->sin6_family = AF_INET6;
      address->sin6_addr = in6addr_loopback;
      length = sizeof *address;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 4) != 0) return 0;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
    return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
  }

 private:
  pid_t pid_ = -1;
  std::optional<std::uint16_t> port_;
};

class RealListeners : public ::testing::TestWithParam<int> {};

TEST_P(RealListeners, APortBoundByAnotherUserIsTheirsAndOneBoundByUsIsOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a listener as another user";
  const int family = GetParam();
  PosixNet net;
  ForeignListener theirs(family, kNobodyUid);
  ASSERT_TRUE(theirs.port().has_value()) << "the child could not listen as uid 65534";
  EXPECT_EQ(net.loopback_port_holder(*theirs.port()), PortHolder::kAnotherUser);

  ForeignListener ours(family, ::geteuid());
  ASSERT_TRUE(ours.port().has_value());
  EXPECT_EQ(net.loopback_port_holder(*ours.port()), PortHolder::kThisUser);
}

INSTANTIATE_TEST_SUITE_P(Families, RealListeners, ::testing::Values(AF_INET, AF_INET6),
                         [](const auto& param_info) {
                           return param_info.param == AF_INET ? "Ipv4" : "Ipv6";
                         });

TEST(RealListenersGone, AClosedListenerIsNobodys) {
  PosixNet net;
  std::uint16_t port = 0;
  {
    ForeignListener ours(AF_INET, ::geteuid());
    ASSERT_TRUE(ours.port().has_value());
    port = *ours.port();
  }
  EXPECT_EQ(net.loopback_port_holder(port), PortHolder::kNobody);
}

}  // namespace
}  // namespace orvex::posix
