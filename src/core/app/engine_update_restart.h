// A newer web engine was installed while the shell runs; only a new process
// uses it (the old one keeps the old engine, and its files on disk). The
// shell restarts for it, but never under the user's hands: only once the
// kiosk has been out of use for kQuiet on end. Out of use means: the kiosk
// is not the foreground window (the user is not working in it), nobody is
// typing into it, and no game is in front (a restarted kiosk comes up
// focused and must not take the screen from a game).
#pragma once

#include "core/ports/clock.h"

namespace orvex {

class EngineUpdateRestart {
 public:
  static constexpr FileTime kQuiet = 10 * 60 * kFileTimeUnitsPerSecond;
  // How often the kiosk is looked at while a restart waits.
  static constexpr FileTime kLookEvery = 30 * kFileTimeUnitsPerSecond;

  // The web view reported the newer engine. False when one was reported
  // already (the restart waits for it).
  bool reported();
  bool pending() const { return pending_; }

  // One look at the kiosk at `now`; true once, when the restart is due.
  bool due(FileTime now, bool in_use);

 private:
  bool pending_ = false;
  bool quiet_since_set_ = false;
  FileTime quiet_since_ = 0;
};

}  // namespace orvex
