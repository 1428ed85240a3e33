/*
 * Turns verified update bytes into a running Windows installer. identify_installer uses leading
 * bytes to pick an NSIS executable, an MSI package or a matching entry of a ZIP archive. Under one
 * mutex, install clears earlier update folders and makes a private, randomly named folder in the
 * temporary folder. It writes the installer there while holding the file, launches it with
 * installer_launch_command's arguments and calls exit_process_. install checks that sodium_init
 * succeeds before random_hex is used.
 */
#include "core/update/installer_hand_over.h"

#include <sodium.h>

#include <algorithm>
#include <mutex>

#include "core/app/launch.h"
#include "core/update/zip_archive.h"

namespace orvex::update {
namespace {

// Compared against the first eight bytes by is_msi.
constexpr std::string_view kCompoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool is_executable(std::string_view bytes) {
  // Fewer than two bytes give a shorter view, which never matches.
  return bytes.substr(0, 2) == "MZ";
}
bool is_msi(std::string_view bytes) {
  return bytes.substr(0, 8) == kCompoundFileSignature;
}
bool is_zip(std::string_view bytes) {
  return bytes.substr(0, 2) == "PK";
}

// Only the text is lowered, so `suffix` must be lower case; e.g. "SETUP.MSI" ends with ".msi".
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string_view extension_of(InstallerKind kind) {
  // Any kind other than kMsi gets ".exe".
  return kind == InstallerKind::kMsi ? ".msi" : ".exe";
}

std::string random_hex(std::size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string random(bytes, '\0');
  // Needs a successful sodium_init beforehand. Each byte gives two lower-case digits, so 16 bytes
  // give 32.
  randombytes_buf(random.data(), random.size());
  std::string text;
  for (const char c : random) {
    const auto byte = static_cast<unsigned char>(c);
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

constexpr std::string_view kFolderPrefix = "orvex-update-";
constexpr std::size_t kFolderRandomBytes = 16;

}  // namespace

bool is_update_folder_name(std::string_view name) {
  // 13 prefix characters plus 32 digits: exactly 45 characters.
  if (name.size() != kFolderPrefix.size() + 2 * kFolderRandomBytes ||
      name.substr(0, kFolderPrefix.size()) != kFolderPrefix) {
    return false;
  }
  for (const char c : name.substr(kFolderPrefix.size())) {
    // Upper-case digits fail, so only names random_hex could produce are cleared.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> plain_entry_name(std::string_view entry_name) {
  const std::size_t separator = entry_name.find_last_of("/\\");
  // E.g. "a/b\\setup.exe" gives "setup.exe"; "a/b/" leaves an empty name and fails.
  const std::string_view name =
      separator == std::string_view::npos ? entry_name : entry_name.substr(separator + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Rejects control bytes, DEL and reserved characters, including the colon in "C:x.exe".
    if (byte < 0x20 || byte == 0x7F || std::string_view(":<>\"|?*").find(c) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return std::string(name);
}

InstallerChoice identify_installer(std::string_view bytes, std::uint64_t max_entry_bytes) {
  InstallerChoice choice;
  // The download itself is tried as an executable, then as MSI, then as ZIP.
  if (is_executable(bytes)) {
    choice.file = InstallerFile{InstallerKind::kNsis, "orvex-installer.exe", std::nullopt};
    return choice;
  }
  if (is_msi(bytes)) {
    choice.file = InstallerFile{InstallerKind::kMsi, "orvex-installer.msi", std::nullopt};
    return choice;
  }
  if (!is_zip(bytes)) {
    choice.error = kInvalidInstallerError;
    return choice;
  }
  const auto listing = list_zip_entries(bytes);
  if (!listing.entries) {
    choice.error = "the update archive cannot be read: " + listing.error;
    return choice;
  }
  // Entries are tried in listing order; names ending in neither extension are skipped without
  // being extracted.
  for (const auto& entry : *listing.entries) {
    InstallerKind kind = InstallerKind::kNsis;
    if (ends_with_ignoring_case(entry.name, ".msi")) {
      kind = InstallerKind::kMsi;
    } else if (!ends_with_ignoring_case(entry.name, ".exe")) {
      continue;
    }
    auto extracted = extract_zip_entry(bytes, entry, max_entry_bytes);
    // A failed extraction ends the search, even if a later entry would have served.
    if (!extracted.bytes) {
      choice.error = "the update archive cannot be read: " + extracted.error;
      return choice;
    }
    // An entry whose content does not match its extension is passed over.
    if (kind == InstallerKind::kMsi ? !is_msi(*extracted.bytes) : !is_executable(*extracted.bytes)) continue;
    // Only the entry's own name is kept: a path in it never leads out of the
    // folder the installer is written to.
    std::string name =
        plain_entry_name(entry.name).value_or("orvex-installer" + std::string(extension_of(kind)));
    // The entry's bytes ride along, so install writes them instead of the archive.
    choice.file = InstallerFile{kind, std::move(name), std::move(extracted.bytes)};
    return choice;
  }
  // A ZIP with no usable entry gets the same error as an unknown format.
  choice.error = kInvalidInstallerError;
  return choice;
}

std::vector<std::string> forwarded_shell_arguments(const std::vector<std::string>& shell_arguments) {
  // Only the argument's presence counts; repeats forward a single copy.
  if (std::find(shell_arguments.begin(), shell_arguments.end(), kAutostartArgument) ==
      shell_arguments.end()) {
    return {};
  }
  return {std::string(kAutostartArgument)};
}

LaunchCommand installer_launch_command(InstallerKind kind, const std::string& installer_path,
                                       const std::vector<std::string>& shell_arguments,
                                       std::optional<std::string> system_root) {
  const std::vector<std::string> forwarded = forwarded_shell_arguments(shell_arguments);
  LaunchCommand command;
  if (kind == InstallerKind::kNsis) {
    command.program = installer_path;
    // The NSIS switches come first, then at most the autostart argument.
    command.arguments = {"/P", "/R", "/UPDATE", "/ARGS"};
    command.arguments.insert(command.arguments.end(), forwarded.begin(), forwarded.end());
    return command;
  }
  // With SYSTEMROOT set, msiexec is run from its System32 folder; otherwise the bare name is
  // launched.
  command.program = system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
  command.arguments = {"/i",
                       installer_path,
                       "/passive",
                       "/promptrestart",
                       "AUTOLAUNCHAPP=True",
                       "LAUNCHAPPARGS=\"" + std::string(forwarded.empty() ? "" : kAutostartArgument) + "\""};
  return command;
}

InstallerHandOver::InstallerHandOver(Files& files, const Folders& folders, const Env& env, Opener& opener,
                                     LogSink& log, std::vector<std::string> shell_arguments,
                                     std::function<void(int code)> exit_process,
                                     std::uint64_t max_entry_bytes)
    : files_(files),
      folders_(folders),
      env_(env),
      opener_(opener),
      log_(log),
      shell_arguments_(std::move(shell_arguments)),
      exit_process_(std::move(exit_process)),
      max_entry_bytes_(max_entry_bytes) {}

InstallOutcome InstallerHandOver::install(std::string_view verified_bytes) {
  InstallOutcome outcome;
  const auto choice = identify_installer(verified_bytes, max_entry_bytes_);
  if (!choice.file) {
    // Nothing has been written yet.
    outcome.error = choice.error;
    return outcome;
  }
  if (sodium_init() < 0) {
    outcome.error = "the random source could not start";
    return outcome;
  }
  const std::string temp = folders_.temp();
  // Fails before the lock is taken, with nothing created.
  if (temp.empty()) {
    outcome.error =
        "the user's temporary folder cannot be told, so the installer has nowhere of its own to go";
    return outcome;
  }
  // Held until return, through clearing, writing, launching and exit_process_, so another run's
  // clearing cannot remove this folder.
  const std::lock_guard lock(hand_over_mutex_);
  if (!files_.create_directories(temp)) {
    outcome.error = "the temporary folder for the installer cannot be made: " + temp;
    return outcome;
  }
  // Runs before the new folder exists, so it never removes this run's folder.
  clear_earlier_folders(temp);
  // A folder nobody can have prepared: 128 random bits in its name.
  const std::string folder = join_path(temp, std::string(kFolderPrefix) + random_hex(kFolderRandomBytes));
  // Only this user (and the system) may add or change anything in it until
  // the installer runs.
  if (!files_.create_private_directory(folder)) {
    outcome.error = "the temporary folder for the installer cannot be made: " + folder;
    return outcome;
  }
  const std::string path = join_path(folder, choice.file->file_name);
  const std::string_view bytes =
      choice.file->extracted ? std::string_view(*choice.file->extracted) : verified_bytes;
  // Held from the moment it is written until the installer has been
  // started: what runs is what was verified.
  std::unique_ptr<HeldFile> held = files_.write_and_hold(path, bytes);
  if (!held) {
    outcome.error = "the installer cannot be written to " + path;
    return outcome;
  }
  const LaunchCommand command =
      installer_launch_command(choice.file->kind, path, shell_arguments_, env_.get("SYSTEMROOT"));
  const bool launched = opener_.launch(command.program, command.arguments);
  // The hold ends once the launch has been tried, whatever its result, and before the exit.
  held.reset();
  if (!launched) {
    outcome.error = "the installer cannot be started: " + command.program;
    return outcome;
  }
  // Where exit_process_ returns, the outcome reports the hand-over.
  exit_process_(0);
  outcome.status = InstallStatus::kHandedOver;
  return outcome;
}

void InstallerHandOver::clear_earlier_folders(const std::string& temp) {
  const auto entries = files_.list_folder(temp);
  if (!entries) {
    // Without a listing nothing is cleared, and install continues.
    log_.log_line(tag::kUpdate, "earlier update folders cannot be looked for in " + temp);
    return;
  }
  for (const auto& entry : *entries) {
    // Other entries of the temporary folder are never touched.
    if (!is_update_folder_name(entry.name)) continue;
    const std::string path = join_path(temp, entry.name);
    if (entry.kind == EntryKind::kLink) {
      log_.log_line(tag::kUpdate, "a link named like an update folder is left alone: " + path);
      continue;
    }
    if (entry.kind != EntryKind::kFolder) {
      log_.log_line(tag::kUpdate,
                    "an entry named like an update folder is no folder and is left alone: " + path);
      continue;
    }
    // Each result other than kRemoved is logged, and the loop moves on.
    const FolderRemovalOutcome removal = files_.remove_folder_of_files(path);
    switch (removal.result) {
      case FolderRemoval::kRemoved:
        break;
      case FolderRemoval::kNotAFolder:
        log_.log_line(
            tag::kUpdate,
            "an earlier update folder changed while it was being cleared and is left alone: " + path);
        break;
      case FolderRemoval::kHoldsOtherEntries:
        log_.log_line(tag::kUpdate, "an earlier update folder holds more than files and is left: " + path);
        break;
      case FolderRemoval::kFailed:
        log_.log_line(tag::kUpdate, "an earlier update folder stays until the next update: " + removal.error);
        break;
    }
  }
}

}  // namespace orvex::update
