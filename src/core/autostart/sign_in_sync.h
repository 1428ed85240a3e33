// Keeps the sign-in entry in line with the placement: it exists exactly when
// the kiosk is meant to appear on a screen of this machine. Called at the end
// of set-up and after every placement change (not after a full-screen change).
#pragma once

#include "core/log/log_sink.h"
#include "core/ports/copy_location.h"
#include "core/ports/folders.h"
#include "core/ports/sign_in_entry.h"
#include "core/prefs/prefs_store.h"

namespace orvex {

// "phone": the entry is removed when it is enabled (its approval record is
// left alone). "auto" and "screen": the entry is enabled, then its command is
// written again with the running executable, quoted; a failure of that write
// is logged ("autostart"). Other failures are silent. A copy that others
// could replace (see replaceable_copy.h; asked of `location` when given)
// leaves the entry alone in every mode, and the log says why.
void sync_sign_in_entry(const PrefsStore& prefs, SignInEntry& entry, const Folders& folders, LogSink& log,
                        CopyLocation* location = nullptr);

}  // namespace orvex
