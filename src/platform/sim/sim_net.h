// Simulated loopback ports. A port refuses (nothing listens: the check fails
// at once), listens (the check succeeds), or stays silent (a filtered port:
// the check fails only when its time limit has passed on the virtual clock).
// A test can change a port's state at a virtual time or after a number of
// checks, as a backend that comes up while the shell waits. A port that
// listens or stays silent is held by this user unless a test gives it to
// another one; a refusing port is held by nobody.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/ports/net.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_trace.h"

namespace orvex::sim {

enum class SimPort { kRefusing, kListening, kSilent };

class SimNet final : public Net {
 public:
  SimNet(SimTrace& trace, SimClock& clock);

  bool loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) override;
  PortHolder loopback_port_holder(std::uint16_t port) override;

  // --- controls of the simulated world ---
  void set_port(std::uint16_t port, SimPort state);
  // The port takes the state once the virtual clock reaches the time.
  void change_at(std::uint16_t port, FileTime when, SimPort state);
  // The port takes the state after that many more checks of it.
  void change_after_checks(std::uint16_t port, int checks, SimPort state);
  // Who holds the port whenever something listens on it (kThisUser or
  // kAnotherUser; kNobody makes a listening port answer as if no table
  // listed it, as a listener that closed between two questions).
  void set_holder(std::uint16_t port, PortHolder holder);
  int checks(std::uint16_t port) const;
  // The virtual times at which each check of the port began.
  std::vector<FileTime> check_times(std::uint16_t port) const;

 private:
  struct PendingChange {
    std::uint16_t port = 0;
    std::optional<FileTime> when;
    std::optional<int> after_checks;  // total checks of the port
    SimPort state = SimPort::kRefusing;
  };
  void apply_due_changes_locked(std::uint16_t port);

  SimTrace& trace_;
  SimClock& clock_;
  mutable std::mutex mutex_;
  std::map<std::uint16_t, SimPort> ports_;
  std::map<std::uint16_t, PortHolder> holders_;
  std::map<std::uint16_t, std::vector<FileTime>> checks_;
  std::vector<PendingChange> pending_;
};

}  // namespace orvex::sim
