/*
 * Keeps the sign-in entry in line with the stored placement. It first checks that the running copy
 * may be named at all. For phone placement it then disables the entry; otherwise it enables it and
 * rewrites its command line.
 */
#include "core/autostart/sign_in_sync.h"

#include <string>

#include "core/autostart/replaceable_copy.h"

namespace orvex {
namespace {

// The reason the running copy may not be named, or nothing.
std::optional<std::string> copy_refusal(const Folders& folders, CopyLocation& location) {
  const auto executable = folders.executable();
  if (!executable || executable->empty()) return "the running copy could not be found";
  return sign_in_copy_refusal(*executable, location.facts_of(*executable));
}

}  // namespace

void sync_sign_in_entry(const PrefsStore& prefs, SignInEntry& entry, const Folders& folders, LogSink& log,
                        CopyLocation* location) {
  // Without a location port the copy is not examined, and the sync goes ahead in every mode.
  if (location != nullptr) {
    if (const auto refusal = copy_refusal(folders, *location)) {
      log.log_line(tag::kAutostart, "the login entry is left as it is: " + *refusal);
      return;
    }
  }
  if (prefs.load().placement == PlacementMode::kPhone) {
    const auto enabled = entry.is_enabled();
    // Neither an unknown state nor a failed disable is logged.
    if (enabled && *enabled) entry.disable();
    return;
  }
  // A failed enable returns here without a log line.
  if (!entry.enable()) return;
  const auto executable = folders.executable();
  if (!executable || executable->empty()) return;
  const long status = entry.write_command_line(*executable);
  // Only this rewrite failure is logged, with its status number.
  if (status != 0) {
    log.log_line(tag::kAutostart, "could not quote the login entry (error " + std::to_string(status) + ")");
  }
}

}  // namespace orvex
