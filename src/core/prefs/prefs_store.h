// "display.json" in the application's data folder: loaded afresh by every
// reader, replaced atomically by every save, and changed only under one
// process-wide lock so that two writers never lose each other's field.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/ports/files.h"
#include "core/ports/folders.h"
#include "core/prefs/display_prefs.h"

namespace orvex {

class PrefsStore {
 public:
  // Both ports must outlive the store.
  PrefsStore(const Folders& folders, Files& files);

  // The data folder (the settings base joined with the application
  // identifier), or nothing when the base folder cannot be told.
  std::optional<std::string> folder() const;
  // Full path of "display.json", or nothing when the data folder is unknown.
  std::optional<std::string> path() const;

  // The record in the file, or the defaults for a missing, unreadable, oversized
  // or invalid file. Takes no lock: readers that only read call this directly.
  DisplayPrefs load() const;

  // Writes the record atomically (temporary file written durably, renamed over
  // the file, folder synced). On failure the previous file stays and the
  // temporary file is removed. Does not take the lock; changes go through
  // update_prefs.
  bool save(const DisplayPrefs& prefs);

  // Takes the lock, loads, applies `change`, saves, releases the lock. Returns
  // the record as it was to be written, also when the save failed (callers
  // apply the change for this run regardless). `change` must not call back
  // into the store.
  DisplayPrefs update_prefs(const std::function<void(DisplayPrefs&)>& change);

  // Like update_prefs, but saves only when `change` returns true. Returns the
  // changed record when it returned true (whether or not the save succeeded),
  // nothing when it declined.
  std::optional<DisplayPrefs> update_prefs_if(const std::function<bool(DisplayPrefs&)>& change);

 private:
  const Folders& folders_;
  Files& files_;
};

}  // namespace orvex
