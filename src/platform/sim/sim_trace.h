// The simulated platform's record of what the shell did: window operations,
// evaluated scripts, started programs, registry writes... one entry per
// event, in order, from every simulated port that shares the trace.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::sim {

class SimTrace {
 public:
  void record(std::string_view source, std::string_view event);
  std::vector<std::string> entries() const;
  // Entries of one source ("window main", "registry", ...), without the source.
  std::vector<std::string> entries_of(std::string_view source) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace orvex::sim
