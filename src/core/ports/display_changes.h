// The platform's word that the screen layout may have changed: a display
// added, removed, re-moded or moved, a resume from sleep, a session switch, a
// scale change. A notice is a hint, not a description: the receiver reads
// the screens itself. Several notices for one change are normal (displays
// arrive in bursts) and a notice may come when nothing changed.
#pragma once

#include <functional>

namespace orvex {

class DisplayChanges {
 public:
  virtual ~DisplayChanges() = default;
  // Sets the one receiver (replacing any earlier one; an empty function
  // stops the notices). It is called on a thread of the platform's (the UI
  // thread on the desktop platforms) for each notice, must return quickly
  // and must not call back into this port. After watch() returns with an
  // empty function no call of the earlier receiver is in progress or to
  // come. False when the platform cannot give notices: then none come.
  virtual bool watch(std::function<void()> receiver) = 0;
};

}  // namespace orvex
