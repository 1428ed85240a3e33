#include "core/app/engine_update_restart.h"

namespace orvex {

bool EngineUpdateRestart::reported() {
  if (pending_) return false;
  pending_ = true;
  quiet_since_set_ = false;
  return true;
}

bool EngineUpdateRestart::due(FileTime now, bool in_use) {
  if (!pending_) return false;
  if (in_use) {
    quiet_since_set_ = false;
    return false;
  }
  // A clock set back starts the quiet time again rather than cut it short.
  if (!quiet_since_set_ || now < quiet_since_) {
    quiet_since_set_ = true;
    quiet_since_ = now;
  }
  if (now - quiet_since_ < kQuiet) return false;
  pending_ = false;
  return true;
}

}  // namespace orvex
