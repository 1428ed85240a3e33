// A simulated registry: values under two hives, keys and value names matched
// without regard to case (as Windows does), every write and removal recorded
// in the trace, and writes that a test can make fail with a status code.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/ports/registry.h"
#include "platform/sim/sim_trace.h"

namespace orvex::sim {

// Status codes the real registry gives for the failures the shell meets.
inline constexpr long kRegistryFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
inline constexpr long kRegistryAccessDenied = 5;  // ERROR_ACCESS_DENIED

class SimRegistry final : public Registry {
 public:
  explicit SimRegistry(SimTrace& trace);

  std::optional<RegistryValue> read(RegistryHive hive, const std::string& key,
                                    const std::string& name) override;
  long write(RegistryHive hive, const std::string& key, const std::string& name,
             const RegistryValue& value) override;
  long remove(RegistryHive hive, const std::string& key, const std::string& name) override;

  // --- controls of the simulated world ---
  // The value as stored, without a trace entry.
  std::optional<RegistryValue> value(RegistryHive hive, const std::string& key,
                                     const std::string& name) const;
  // Stores a value as the user or another program would (no trace entry).
  void put(RegistryHive hive, const std::string& key, const std::string& name, RegistryValue value);
  // After `successes` more successful writes of that value, the following
  // writes of it fail with the status (and change nothing).
  void fail_writes(RegistryHive hive, const std::string& key, const std::string& name, long status,
                   int successes = 0);
  // Every write under HKLM fails with access denied unless elevated (the
  // shell normally runs without administrator rights).
  void set_elevated(bool elevated);
  std::size_t value_count() const;

 private:
  using Key = std::tuple<RegistryHive, std::string, std::string>;
  struct WriteFailure {
    long status = 0;
    int successes_left = 0;
  };
  static Key key_of(RegistryHive hive, const std::string& key, const std::string& name);

  SimTrace& trace_;
  mutable std::mutex mutex_;
  std::map<Key, RegistryValue> values_;
  std::map<Key, WriteFailure> failing_writes_;
  bool elevated_ = false;
};

// "HKCU\<key> <name>" as trace entries spell a value.
std::string registry_value_path(RegistryHive hive, const std::string& key, const std::string& name);

}  // namespace orvex::sim
