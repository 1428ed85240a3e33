// The home gesture: when the dashboard wants the swipe from the screen's edge
// for itself, the machine-wide "AllowEdgeSwipe" policy value switches Windows'
// own edge swipe off, and removing the value gives it back. The value lives
// under HKLM, so it only changes when the shell runs with administrator
// rights; the stored preference changes either way and nothing is reported.
#pragma once

#include <chrono>

#include "core/ports/env.h"
#include "core/ports/processes.h"
#include "core/prefs/prefs_store.h"

namespace orvex {

// How long the shell waits for reg.exe. Its result is ignored either way; the
// bound only keeps a hung reg.exe from holding up start-up.
inline constexpr std::chrono::milliseconds kRegWaitBound{10'000};

// reg.exe, by full path, with the argument lists that add the policy value
// (edge swipe off) and delete it (edge swipe back to Windows' default).
ProcessSpec edge_swipe_off_command(const Env& env);
ProcessSpec edge_swipe_on_command(const Env& env);

class EdgeSwipe {
 public:
  EdgeSwipe(PrefsStore& prefs, Processes& processes, const Env& env);

  // "gesture-on" / "gesture-off", blocking: stores `swipe_home` under the
  // preferences lock, then runs the matching reg.exe command and waits for it
  // (the lock is not held meanwhile). The command dispatch already runs it on
  // a thread of its own.
  void home_gesture_switch(bool on);

  // Start-up: when `swipe_home` is on, switch the edge swipe off again (the
  // value is not removed at start-up when it is off).
  void apply_policy_at_startup();

 private:
  void run_reg(const ProcessSpec& command);

  PrefsStore& prefs_;
  Processes& processes_;
  const Env& env_;
};

}  // namespace orvex
