/*
 * Keeps registry values in a map keyed by hive plus lower-cased key and value name, so writes,
 * reads and removals match without regard to case while the trace keeps the caller's spelling.
 * write() and remove() return a Windows-style status, 0 on success, after checking HKLM elevation
 * and, for writes, any failure a test armed with fail_writes. read(), value() and put() skip those
 * checks and write no trace entry.
 */
#include "platform/sim/sim_registry.h"

#include <cstdio>

#include "core/screens/text_case.h"

namespace orvex::sim {
namespace {

// Formats a value for the trace, for example "REG_DWORD 42", or binary bytes as two-digit
// lower-case hex, so bytes 1 and 10 give "REG_BINARY 01 0a".
std::string describe(const RegistryValue& value) {
  switch (value.type) {
    case RegistryValue::Type::kString:
      return "REG_SZ " + value.text;
    case RegistryValue::Type::kDword:
      return "REG_DWORD " + std::to_string(value.dword);
    case RegistryValue::Type::kBinary: {
      std::string text = "REG_BINARY";
      for (const auto byte : value.bytes) {
        // Holds a space, two hex digits and the terminating null.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned>(byte));
        text += hex;
      }
      return text;
    }
  }
  // Reached only for a type outside the cases above.
  return {};
}

}  // namespace

std::string registry_value_path(RegistryHive hive, const std::string& key, const std::string& name) {
  // Any hive other than the current user is spelled HKLM; key "Software\App" and name "Theme"
  // under the current user give "HKCU\Software\App Theme".
  return std::string(hive == RegistryHive::kCurrentUser ? "HKCU\\" : "HKLM\\") + key + " " + name;
}

SimRegistry::SimRegistry(SimTrace& trace) : trace_(trace) {}

SimRegistry::Key SimRegistry::key_of(RegistryHive hive, const std::string& key, const std::string& name) {
  return {hive, ascii_lower(key), ascii_lower(name)};
}

std::optional<RegistryValue> SimRegistry::read(RegistryHive hive, const std::string& key,
                                               const std::string& name) {
  return value(hive, key, name);
}

long SimRegistry::write(RegistryHive hive, const std::string& key, const std::string& name,
                        const RegistryValue& value) {
  std::lock_guard lock(mutex_);
  const Key id = key_of(hive, key, name);
  long status = 0;
  // Access denied is decided first, so a denied HKLM write does not use up an armed success count.
  if (hive == RegistryHive::kLocalMachine && !elevated_) status = kRegistryAccessDenied;
  if (auto failing = failing_writes_.find(id); status == 0 && failing != failing_writes_.end()) {
    // With successes = 1 the first write succeeds and drops the count to 0; that write and every
    // later one fail, since the entry is never removed.
    if (failing->second.successes_left > 0) {
      --failing->second.successes_left;
    } else {
      status = failing->second.status;
    }
  }
  // A failed write leaves the stored value as it was, while the trace still shows the attempted
  // value followed by the error.
  if (status == 0) values_[id] = value;
  trace_.record("registry", "write " + registry_value_path(hive, key, name) + " = " + describe(value) +
                                (status == 0 ? "" : " -> error " + std::to_string(status)));
  return status;
}

long SimRegistry::remove(RegistryHive hive, const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  long status = 0;
  // Removal ignores fail_writes: unelevated HKLM is denied before any lookup, and a value that is
  // not stored gives file not found.
  if (hive == RegistryHive::kLocalMachine && !elevated_) {
    status = kRegistryAccessDenied;
  } else if (values_.erase(key_of(hive, key, name)) == 0) {
    status = kRegistryFileNotFound;
  }
  trace_.record("registry", "remove " + registry_value_path(hive, key, name) +
                                (status == 0 ? "" : " -> error " + std::to_string(status)));
  return status;
}

std::optional<RegistryValue> SimRegistry::value(RegistryHive hive, const std::string& key,
                                                const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = values_.find(key_of(hive, key, name));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void SimRegistry::put(RegistryHive hive, const std::string& key, const std::string& name,
                      RegistryValue value) {
  std::lock_guard lock(mutex_);
  // Overwrites regardless of elevation or armed failures.
  values_[key_of(hive, key, name)] = std::move(value);
}

void SimRegistry::fail_writes(RegistryHive hive, const std::string& key, const std::string& name, long status,
                              int successes) {
  std::lock_guard lock(mutex_);
  // Arming the same value again replaces its earlier failure and count.
  failing_writes_[key_of(hive, key, name)] = WriteFailure{status, successes};
}

void SimRegistry::set_elevated(bool elevated) {
  std::lock_guard lock(mutex_);
  elevated_ = elevated;
}

std::size_t SimRegistry::value_count() const {
  std::lock_guard lock(mutex_);
  return values_.size();
}

}  // namespace orvex::sim
