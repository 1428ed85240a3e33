/*
 * An ordered, mutex-guarded log of (source, event) pairs shared by the simulated ports. entries()
 * joins each pair as "source: event", and entries_of() filters by source.
 */
#include "platform/sim/sim_trace.h"

namespace orvex::sim {

void SimTrace::record(std::string_view source, std::string_view event) {
  std::lock_guard lock(mutex_);
  entries_.emplace_back(std::string(source), std::string(event));
}

std::vector<std::string> SimTrace::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  result.reserve(entries_.size());
  for (const auto& [source, event] : entries_) result.push_back(source + ": " + event);
  return result;
}

std::vector<std::string> SimTrace::entries_of(std::string_view source) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const auto& [entry_source, event] : entries_) {
    // Sources must match exactly, so "window" does not pick up "window main".
    if (entry_source == source) result.push_back(event);
  }
  return result;
}

void SimTrace::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace orvex::sim
