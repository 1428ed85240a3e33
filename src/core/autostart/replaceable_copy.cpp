/*
 * Judges whether the running executable may be named by the sign-in entry, returning the reason
 * when it may not. A plain path check comes first. Then come the system's facts about the volume
 * and about each folder in the chain.
 */
#include "core/autostart/replaceable_copy.h"

#include <array>

namespace orvex {
namespace {

constexpr std::array<std::string_view, 6> kSharedMounts = {"/tmp",   "/var/tmp",   "/dev/shm",
                                                           "/media", "/run/media", "/mnt"};

}  // namespace

bool under_temporary_or_removable_mount(std::string_view path) {
  for (const std::string_view mount : kSharedMounts) {
    // The boundary test keeps "/tmpfiles" from matching "/tmp", while "/tmp" and "/tmp/x" both
    // match.
    if (path.starts_with(mount) && (path.size() == mount.size() || path[mount.size()] == '/')) return true;
  }
  return false;
}

std::optional<std::string> sign_in_copy_refusal(std::string_view executable,
                                                const std::optional<CopyFacts>& facts) {
  const std::string copy(executable);
  if (under_temporary_or_removable_mount(executable))
    return copy + " lies on a temporary or removable volume";
  // The mount check above needs no facts, so a copy under /tmp is refused for that reason even
  // when the system gave no facts.
  if (!facts || facts->chain.empty()) return "the place of " + copy + " could not be examined";
  if (!facts->fixed_volume) return copy + " lies on a removable or network drive";
  // Steps are checked in chain order, and the first one that fails names the refusal.
  for (const PathFacts& step : facts->chain) {
    if (!step.owner_trusted) return step.path + " belongs to another user";
    if (step.others_may_write) return "other users may change " + step.path;
  }
  return std::nullopt;
}

}  // namespace orvex
