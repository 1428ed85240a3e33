#include "core/autostart/sign_in_sync.h"

#include <string>

namespace orvex {

void sync_sign_in_entry(const PrefsStore& prefs, SignInEntry& entry, const Folders& folders, LogSink& log) {
  if (prefs.load().placement == PlacementMode::kPhone) {
    const auto enabled = entry.is_enabled();
    if (enabled && *enabled) entry.disable();
    return;
  }
  if (!entry.enable()) return;
  const auto executable = folders.executable();
  if (!executable || executable->empty()) return;
  const long status = entry.write_command_line(*executable);
  if (status != 0) {
    log.log_line(tag::kAutostart, "could not quote the login entry (error " + std::to_string(status) + ")");
  }
}

}  // namespace orvex
