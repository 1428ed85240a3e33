// Whether the running copy may be named by the sign-in entry. The entry runs
// its executable as the user at every sign-in, so a copy that another user
// (or whoever plugs a drive in) can replace would run their code as the
// user: one on a removable or temporary volume, or under a folder that
// someone else owns or may write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ports/copy_location.h"

namespace orvex {

// True for a POSIX path under a folder the system shares or mounts media on:
// /tmp, /var/tmp, /dev/shm, /media, /run/media, /mnt.
bool under_temporary_or_removable_mount(std::string_view path);

// Why the copy may not be registered, or nothing when it may. `facts` is
// what the system said (nothing: it would not say, which refuses too).
std::optional<std::string> sign_in_copy_refusal(std::string_view executable,
                                                const std::optional<CopyFacts>& facts);

}  // namespace orvex
