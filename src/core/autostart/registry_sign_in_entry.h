// The Windows sign-in entry over the registry: the per-user Run value "Orvex"
// holding the quoted command line, and its StartupApproved record (the one
// Task Manager's start-up list reads and edits).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/folders.h"
#include "core/ports/registry.h"
#include "core/ports/sign_in_entry.h"

namespace orvex {

inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kStartupApprovedRunKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr std::string_view kSignInValueName = "Orvex";

// "\"<executable>\" --autostart": unquoted, a path with spaces (Program
// Files) would start the wrong program or none.
std::string quoted_autostart_command(std::string_view executable);

// 0x02 followed by eleven zero bytes: approved.
std::vector<std::uint8_t> approved_startup_record();

class RegistrySignInEntry final : public SignInEntry {
 public:
  RegistrySignInEntry(Registry& registry, const Folders& folders);

  // The Run value exists and the StartupApproved record, if there is one,
  // does not mark it disabled (Windows marks it with an odd first byte).
  std::optional<bool> is_enabled() override;
  // Writes the quoted command line for the running executable and the
  // approved record; false when the executable is unknown or a write fails.
  bool enable() override;
  // Deletes the Run value; the StartupApproved record stays as it is.
  bool disable() override;
  long write_command_line(const std::string& executable) override;

 private:
  Registry& registry_;
  const Folders& folders_;
};

}  // namespace orvex
