// The registry through the Reg* calls.
#pragma once

#include "core/ports/registry.h"

namespace orvex::win32 {

class Win32Registry final : public Registry {
 public:
  std::optional<RegistryValue> read(RegistryHive hive, const std::string& key,
                                    const std::string& name) override;
  long write(RegistryHive hive, const std::string& key, const std::string& name,
             const RegistryValue& value) override;
  long remove(RegistryHive hive, const std::string& key, const std::string& name) override;
};

}  // namespace orvex::win32
