/*
 * Maps the sign-in port onto two per-user registry values of the same name: the Run command line
 * and its StartupApproved record. enable writes both. disable removes only the Run value, so the
 * record it leaves behind is read again by is_enabled after a later enable.
 */
#include "core/autostart/registry_sign_in_entry.h"

namespace orvex {
namespace {

const std::string kRun(kRunKey);
const std::string kApproved(kStartupApprovedRunKey);
const std::string kName(kSignInValueName);

}  // namespace

std::string quoted_autostart_command(std::string_view executable) {
  std::string command = "\"";
  command += executable;
  command += "\" --autostart";
  return command;
}

std::vector<std::uint8_t> approved_startup_record() {
  std::vector<std::uint8_t> record(12, 0x00);
  record[0] = 0x02;
  return record;
}

RegistrySignInEntry::RegistrySignInEntry(Registry& registry, const Folders& folders)
    : registry_(registry), folders_(folders) {}

std::optional<bool> RegistrySignInEntry::is_enabled() {
  // Without a Run value the entry is off, whatever the approval record says.
  if (!registry_.read(RegistryHive::kCurrentUser, kRun, kName)) return false;
  const auto approval = registry_.read(RegistryHive::kCurrentUser, kApproved, kName);
  // A missing, non-binary or empty record cannot mark the entry disabled, so the Run value alone
  // counts as enabled.
  if (!approval || approval->type != RegistryValue::Type::kBinary || approval->bytes.empty()) return true;
  return (approval->bytes[0] & 0x01) == 0;
}

bool RegistrySignInEntry::enable() {
  const auto executable = folders_.executable();
  if (!executable || executable->empty()) return false;
  // The approval record is written only after the command line succeeds, so a failed first write
  // leaves the record as it was.
  if (write_command_line(*executable) != 0) return false;
  RegistryValue approval;
  approval.type = RegistryValue::Type::kBinary;
  approval.bytes = approved_startup_record();
  return registry_.write(RegistryHive::kCurrentUser, kApproved, kName, approval) == 0;
}

bool RegistrySignInEntry::disable() {
  return registry_.remove(RegistryHive::kCurrentUser, kRun, kName) == 0;
}

// Returns the registry's status, 0 on success; sync_sign_in_entry logs any other value with its
// number.
long RegistrySignInEntry::write_command_line(const std::string& executable) {
  RegistryValue command;
  command.type = RegistryValue::Type::kString;
  command.text = quoted_autostart_command(executable);
  return registry_.write(RegistryHive::kCurrentUser, kRun, kName, command);
}

}  // namespace orvex
