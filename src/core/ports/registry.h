// The Windows registry (per-user and machine hives). Key paths use "\".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

enum class RegistryHive { kCurrentUser, kLocalMachine };

struct RegistryValue {
  enum class Type { kString, kBinary, kDword } type = Type::kString;
  std::string text;                  // kString, UTF-8
  std::vector<std::uint8_t> bytes;   // kBinary
  std::uint32_t dword = 0;           // kDword
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Key paths are matched without regard to case. Writes create missing keys.
  // Each returns 0 on success, else the system's status code.
  virtual std::optional<RegistryValue> read(RegistryHive hive, const std::string& key,
                                            const std::string& name) = 0;
  virtual long write(RegistryHive hive, const std::string& key, const std::string& name,
                     const RegistryValue& value) = 0;
  virtual long remove(RegistryHive hive, const std::string& key, const std::string& name) = 0;
};

}  // namespace orvex
