// Hands a verified Windows installer over: recognises the kind by its first
// bytes (an executable of the NSIS kind, an MSI package, or a ZIP archive
// holding either), clears the folders earlier updates left, writes it into
// a fresh temporary folder, starts it with the arguments of its kind while
// the written file is still held, and asks the shell to exit with code 0.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/log_sink.h"
#include "core/ports/env.h"
#include "core/ports/files.h"
#include "core/ports/folders.h"
#include "core/ports/opener.h"
#include "core/update/installer.h"

namespace orvex::update {

inline constexpr char kInvalidInstallerError[] = "invalid updater binary format";

enum class InstallerKind { kNsis, kMsi };

struct InstallerFile {
  InstallerKind kind = InstallerKind::kNsis;
  std::string file_name;                 // a plain name with the kind's extension
  std::optional<std::string> extracted;  // the entry taken out of a ZIP archive
};

struct InstallerChoice {
  std::optional<InstallerFile> file;
  std::string error;
};

// Which installer the bytes are; a ZIP archive's first ".exe" or ".msi"
// entry whose own first bytes match its extension is used instead.
InstallerChoice identify_installer(std::string_view bytes, std::uint64_t max_entry_bytes);

// The last component of a ZIP entry name ("/" and "\" both separate), or
// nothing when that is not a plain file name (empty, "." or "..", a drive
// or stream colon, control or reserved characters).
std::optional<std::string> plain_entry_name(std::string_view entry_name);

struct LaunchCommand {
  std::string program;
  std::vector<std::string> arguments;
  friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

// Whether a name is that of an update's own folder: "orvex-update-" and 32
// lower-case hexadecimal digits, nothing else.
bool is_update_folder_name(std::string_view name);

// The shell's arguments an installer may start the new copy with: only
// those the shell itself understands ("--autostart"), never free text. An
// installer reads switches of its own anywhere on its command line (NSIS:
// "/S", "/NCRC", " /D=<folder>"; msiexec: PROPERTY=value), so whatever else
// the shell was started with must not reach it.
std::vector<std::string> forwarded_shell_arguments(const std::vector<std::string>& shell_arguments);

// The installer's own switches, then the forwarded arguments.
LaunchCommand installer_launch_command(InstallerKind kind, const std::string& installer_path,
                                       const std::vector<std::string>& shell_arguments,
                                       std::optional<std::string> system_root);

class InstallerHandOver final : public Installer {
 public:
  // shell_arguments: the shell's command-line arguments without the program.
  // exit_process ends the shell (on Windows it does not return). The log
  // hears of earlier update folders that could not be cleared.
  InstallerHandOver(Files& files, const Folders& folders, const Env& env, Opener& opener, LogSink& log,
                    std::vector<std::string> shell_arguments, std::function<void(int code)> exit_process,
                    std::uint64_t max_entry_bytes);

  InstallOutcome install(std::string_view verified_bytes) override;

 private:
  // Removes the update folders earlier hand-overs left in the temporary
  // folder (their installers have run, or are running and stay until the
  // next time); never a link, never a folder holding more than files. A
  // folder left is logged and the update goes on.
  void clear_earlier_folders(const std::string& temp);

  Files& files_;
  const Folders& folders_;
  const Env& env_;
  Opener& opener_;
  LogSink& log_;
  std::vector<std::string> shell_arguments_;
  std::function<void(int)> exit_process_;
  std::uint64_t max_entry_bytes_;
  // One hand-over at a time: another's clearing must not take the folder of
  // one still writing or starting its installer.
  std::mutex hand_over_mutex_;
};

}  // namespace orvex::update
