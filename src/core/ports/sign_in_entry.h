// The entry that starts the shell with "--autostart" when the user signs in
// (Windows: the per-user Run value; elsewhere, for example, an autostart
// file). The rule of when it exists lives in the core; this is only the entry.
#pragma once

#include <optional>
#include <string>

namespace orvex {

class SignInEntry {
 public:
  virtual ~SignInEntry() = default;
  // True when the entry exists and is not marked disabled; nothing when the
  // question itself fails.
  virtual std::optional<bool> is_enabled() = 0;
  // Writes the entry (approved, for the running executable); false on failure.
  virtual bool enable() = 0;
  // Removes the entry; false on failure.
  virtual bool disable() = 0;
  // Writes the entry's command as the executable, quoted for the platform,
  // followed by "--autostart". 0 on success, else the system's status code.
  virtual long write_command_line(const std::string& executable) = 0;
};

}  // namespace orvex
