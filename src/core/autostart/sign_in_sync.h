// Keeps the sign-in entry in line with the placement: it exists exactly when
// the kiosk is meant to appear on a screen of this machine. Called at the end
// of set-up and after every placement change (not after a full-screen change).
#pragma once

#include "core/log/log_sink.h"
#include "core/ports/folders.h"
#include "core/ports/sign_in_entry.h"
#include "core/prefs/prefs_store.h"

namespace orvex {

// "phone": the entry is removed when it is enabled (its approval record is
// left alone). "auto" and "screen": the entry is enabled, then its command is
// written again with the running executable, quoted; a failure of that write
// is the one thing logged ("autostart"). Other failures are silent.
void sync_sign_in_entry(const PrefsStore& prefs, SignInEntry& entry, const Folders& folders, LogSink& log);

}  // namespace orvex
