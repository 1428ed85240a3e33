#include "core/prefs/prefs_store.h"

#include <mutex>

#include "core/identity/identity.h"

namespace orvex {
namespace {

// One lock for the whole process, whatever store object a caller holds: two
// changes made through different stores must not lose each other's field either.
std::mutex& display_prefs_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

PrefsStore::PrefsStore(const Folders& folders, Files& files) : folders_(folders), files_(files) {}

std::optional<std::string> PrefsStore::folder() const {
  const auto base = folders_.config_base();
  if (!base || base->empty()) return std::nullopt;
  return join_path(*base, identity::kIdentifier);
}

std::optional<std::string> PrefsStore::path() const {
  const auto data_folder = folder();
  if (!data_folder) return std::nullopt;
  return join_path(*data_folder, kDisplayPrefsFileName);
}

DisplayPrefs PrefsStore::load() const {
  const auto file = path();
  if (!file) return {};
  const auto bytes = files_.read(*file, kDisplayPrefsMaxBytes);
  if (!bytes) return {};
  return parse_display_prefs(*bytes);
}

bool PrefsStore::save(const DisplayPrefs& prefs) {
  const auto data_folder = folder();
  if (!data_folder) return false;
  // A failure here shows up as a failed write below.
  files_.create_directories(*data_folder);
  const std::string temp = join_path(*data_folder, kDisplayPrefsTempFileName);
  const std::string target = join_path(*data_folder, kDisplayPrefsFileName);
  if (!files_.write_durably(temp, serialize_display_prefs(prefs)) || !files_.rename_replace(temp, target)) {
    files_.remove(temp);
    return false;
  }
  // The new file is in place; without the folder sync a power cut could still
  // bring back the old entry, which is the old complete record, so a failing
  // sync does not make the save fail.
  files_.sync_directory(*data_folder);
  return true;
}

DisplayPrefs PrefsStore::update_prefs(const std::function<void(DisplayPrefs&)>& change) {
  std::lock_guard lock(display_prefs_lock());
  DisplayPrefs prefs = load();
  change(prefs);
  save(prefs);
  return prefs;
}

std::optional<DisplayPrefs> PrefsStore::update_prefs_if(const std::function<bool(DisplayPrefs&)>& change) {
  std::lock_guard lock(display_prefs_lock());
  DisplayPrefs prefs = load();
  if (!change(prefs)) return std::nullopt;
  save(prefs);
  return prefs;
}

}  // namespace orvex
