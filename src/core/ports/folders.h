// Well-known folders and the running program's own location. Paths are UTF-8.
#pragma once

#include <optional>
#include <string>

namespace orvex {

class Folders {
 public:
  virtual ~Folders() = default;
  // Base folder of the crash log, before the application identifier is
  // appended (Windows: %APPDATA%; Linux: $XDG_STATE_HOME or ~/.local/state).
  // Nothing when it cannot be told; the log then writes nothing.
  virtual std::optional<std::string> log_base() const = 0;
  // Base folder of the settings file, before the application identifier is
  // appended (Windows: the RoamingAppData known folder; Linux: the XDG config
  // home). Nothing when the lookup fails.
  virtual std::optional<std::string> config_base() const = 0;
  // The user's temporary folder; empty when it cannot be told (never a
  // folder other users share in its place).
  virtual std::string temp() const = 0;
  // The installation's resource folder (Windows: the executable's folder;
  // Linux: the installed data folder).
  virtual std::optional<std::string> resources() const = 0;
  // Full path of the running executable.
  virtual std::optional<std::string> executable() const = 0;
};

// Joins two path pieces with the platform's separator unless one is present.
std::string join_path(std::string_view base, std::string_view leaf);

}  // namespace orvex
