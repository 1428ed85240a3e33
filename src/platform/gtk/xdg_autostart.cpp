#include "platform/gtk/xdg_autostart.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sstream>

namespace orvex::gtk {

namespace {

constexpr std::uint64_t kMaxEntryBytes = 64 * 1024;

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

// A partial file of its own for every write: writers that shared one name
// (placement changes from the page and the tray at once) renamed each
// other's file away and failed.
std::string partial_path(const std::string& path) {
  static std::atomic<std::uint64_t> writes{0};
  return path + "." + std::to_string(::getpid()) + "-" + std::to_string(writes.fetch_add(1)) + ".partial";
}

}  // namespace

std::string autostart_exec_line(std::string_view executable) {
  // Inside a quoted argument '"', '`', '$' and '\' take a backslash; the
  // value as a whole then doubles every backslash (string escaping), and a
  // field code character '%' is written "%%".
  std::string quoted = "\"";
  for (const char c : executable) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else if (c == '\n') {
      value += "\\n";
    } else {
      value += c;
    }
  }
  return value + " --autostart";
}

std::string autostart_entry(std::string_view executable) {
  return "[Desktop Entry]\nType=Application\nName=Orvex\nComment=Shows the dashboard on its screen\nExec=" +
         autostart_exec_line(executable) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

bool autostart_entry_enabled(std::string_view text) {
  std::istringstream lines{std::string(text)};
  std::string line;
  bool in_main_group = false;
  bool enabled = true;
  while (std::getline(lines, line)) {
    const std::string clean = trim(line);
    if (clean.empty() || clean.front() == '#') continue;
    if (clean.front() == '[') {
      in_main_group = clean == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto equals = clean.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trim(std::string_view(clean).substr(0, equals));
    const std::string value = trim(std::string_view(clean).substr(equals + 1));
    if (key == "Hidden" && value == "true") enabled = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
  }
  return enabled;
}

XdgAutostart::XdgAutostart(const Folders& folders, Files& files, std::string identifier)
    : folders_(folders), files_(files), identifier_(std::move(identifier)) {}

std::optional<std::string> XdgAutostart::entry_path() const {
  const auto base = folders_.config_base();
  if (!base) return std::nullopt;
  return join_path(join_path(*base, "autostart"), identifier_ + ".desktop");
}

std::optional<bool> XdgAutostart::is_enabled() {
  const auto path = entry_path();
  if (!path) return std::nullopt;
  if (!files_.is_regular_file(*path)) return false;
  const auto text = files_.read(*path, kMaxEntryBytes);
  if (!text) return std::nullopt;
  return autostart_entry_enabled(*text);
}

bool XdgAutostart::enable() {
  const auto executable = folders_.executable();
  return executable && write_command_line(*executable) == 0;
}

bool XdgAutostart::disable() {
  const auto path = entry_path();
  if (!path) return false;
  return !files_.is_regular_file(*path) || files_.remove(*path);
}

long XdgAutostart::write_command_line(const std::string& executable) {
  const auto path = entry_path();
  if (!path) return ENOENT;
  const auto folder = join_path(*folders_.config_base(), "autostart");
  if (!files_.create_directories(folder)) return EACCES;
  // Written beside and renamed, so a session starting meanwhile never reads half an entry.
  const std::string partial = partial_path(*path);
  if (!files_.write_durably(partial, autostart_entry(executable))) return EIO;
  if (!files_.rename_replace(partial, *path)) {
    files_.remove(partial);
    return EIO;
  }
  return 0;
}

}  // namespace orvex::gtk
