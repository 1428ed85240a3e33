/*
 * Answers loopback port checks from a per-port state table that tests set directly or schedule to
 * change later. Each check first applies any pending change that has come due, by virtual clock
 * time or by the count of earlier checks of that port, and only then records its own start time. A
 * silent port costs the caller its whole time limit on the shared virtual clock, and every answer
 * is written to the trace. All tables share one mutex; the clock is advanced and the trace written
 * only after the lock is released.
 */
#include "platform/sim/sim_net.h"

#include <string>

namespace orvex::sim {

SimNet::SimNet(SimTrace& trace, SimClock& clock) : trace_(trace), clock_(clock) {}

// The checks counted here are the ones made before the current one, because the caller records its
// own check only after this returns. Due changes are applied in the order they were scheduled, so
// when several come due together the latest one wins.
void SimNet::apply_due_changes_locked(std::uint16_t port) {
  const FileTime now = clock_.now();
  const auto done = static_cast<int>(checks_[port].size());
  std::erase_if(pending_, [&](const PendingChange& change) {
    if (change.port != port) return false;
    const bool due =
        (change.when && *change.when <= now) || (change.after_checks && *change.after_checks <= done);
    if (due) ports_[port] = change.state;
    return due;
  });
}

bool SimNet::loopback_listening(std::uint16_t port, std::chrono::milliseconds limit) {
  SimPort state;
  {
    std::lock_guard lock(mutex_);
    apply_due_changes_locked(port);
    checks_[port].push_back(clock_.now());
    auto found = ports_.find(port);
    // A port that was never set counts as refusing.
    state = found == ports_.end() ? SimPort::kRefusing : found->second;
  }
  // Only a silent port moves the virtual clock, and by the full limit.
  if (state == SimPort::kSilent) clock_.advance(limit);
  const char* result = state == SimPort::kListening ? "listening"
                       : state == SimPort::kSilent  ? "timed out"
                                                    : "refused";
  trace_.record("net", "check 127.0.0.1:" + std::to_string(port) + " -> " + result);
  return state == SimPort::kListening;
}

PortHolder SimNet::loopback_port_holder(std::uint16_t port) {
  PortHolder holder = PortHolder::kNobody;
  {
    std::lock_guard lock(mutex_);
    // Due changes are applied here too, but this question is not recorded as a check, so it never
    // brings a change_after_checks target closer.
    apply_due_changes_locked(port);
    auto found = ports_.find(port);
    // Only a listening or silent port has a holder; without a set_holder entry it belongs to this
    // user, and a set_holder of kNobody still makes it answer nobody.
    if (found != ports_.end() && found->second != SimPort::kRefusing) {
      auto owner = holders_.find(port);
      holder = owner == holders_.end() ? PortHolder::kThisUser : owner->second;
    }
  }
  const char* name = holder == PortHolder::kThisUser      ? "this user"
                     : holder == PortHolder::kAnotherUser ? "another user"
                                                          : "nobody";
  trace_.record("net", "holder of 127.0.0.1:" + std::to_string(port) + " -> " + name);
  return holder;
}

void SimNet::set_holder(std::uint16_t port, PortHolder holder) {
  std::lock_guard lock(mutex_);
  holders_[port] = holder;
}

void SimNet::set_port(std::uint16_t port, SimPort state) {
  std::lock_guard lock(mutex_);
  ports_[port] = state;
}

void SimNet::change_at(std::uint16_t port, FileTime when, SimPort state) {
  std::lock_guard lock(mutex_);
  pending_.push_back(PendingChange{port, when, std::nullopt, state});
}

void SimNet::change_after_checks(std::uint16_t port, int checks, SimPort state) {
  std::lock_guard lock(mutex_);
  // The target is stored as a total: with 3 checks already made and checks = 2, the target is 5,
  // and the change is applied at the start of the sixth check.
  const auto done = static_cast<int>(checks_[port].size());
  pending_.push_back(PendingChange{port, std::nullopt, done + checks, state});
}

int SimNet::checks(std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  auto found = checks_.find(port);
  // Uses find rather than operator[] so that asking about a port never checked adds no entry and
  // answers 0.
  return found == checks_.end() ? 0 : static_cast<int>(found->second.size());
}

std::vector<FileTime> SimNet::check_times(std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  auto found = checks_.find(port);
  return found == checks_.end() ? std::vector<FileTime>{} : found->second;
}

}  // namespace orvex::sim
