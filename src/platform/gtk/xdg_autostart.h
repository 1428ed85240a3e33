// The sign-in start on Linux: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop, whose Exec line is the
// quoted executable followed by "--autostart". An entry the user switched off
// in the desktop's settings carries Hidden=true or
// X-GNOME-Autostart-enabled=false.
#pragma once

#include <string>
#include <string_view>

#include "core/ports/files.h"
#include "core/ports/folders.h"
#include "core/ports/sign_in_entry.h"

namespace orvex::gtk {

// The Exec value: the path between double quotes with the characters the
// desktop entry format reserves escaped, then " --autostart".
std::string autostart_exec_line(std::string_view executable);
// The whole entry file for the executable.
std::string autostart_entry(std::string_view executable);
// Whether an entry file's text is switched on.
bool autostart_entry_enabled(std::string_view text);

class XdgAutostart final : public SignInEntry {
 public:
  XdgAutostart(const Folders& folders, Files& files, std::string identifier);
  std::optional<bool> is_enabled() override;
  bool enable() override;
  bool disable() override;
  long write_command_line(const std::string& executable) override;

  std::optional<std::string> entry_path() const;

 private:
  const Folders& folders_;
  Files& files_;
  std::string identifier_;
};

}  // namespace orvex::gtk
