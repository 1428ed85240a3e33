// The in-memory copy of the four placement fields of the display preferences
// that placement and the watchdog read on every decision. It is replaced after
// every change, from the record that was just written, and read as a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/prefs/display_prefs.h"

namespace orvex {

struct DisplayChoice {
  std::optional<std::string> monitor;
  std::optional<std::string> monitor_fingerprint;
  bool fullscreen = false;
  PlacementMode placement = PlacementMode::kAuto;

  static DisplayChoice from_prefs(const DisplayPrefs& prefs);

  friend bool operator==(const DisplayChoice&, const DisplayChoice&) = default;
};

// One instance for the process. The lock is held only while copying or
// replacing; nothing else is ever taken under it.
//
// Two changes may save in one order and publish in the other (each publishes
// after releasing the settings lock). So that the copy never ends up older
// than the file, a writer takes a ticket while it still holds the settings
// lock, and a publish with an older ticket than the one shown is dropped.
class LiveDisplayChoice {
 public:
  using Ticket = std::uint64_t;

  LiveDisplayChoice() = default;
  explicit LiveDisplayChoice(const DisplayChoice& initial) : choice_(initial) {}

  DisplayChoice get() const {
    std::lock_guard lock(mutex_);
    return choice_;
  }

  // A ticket newer than every one handed out before. Take it inside the
  // settings change, so that tickets follow the order of the saves.
  Ticket take_ticket() { return next_ticket_.fetch_add(1) + 1; }

  // Replaces the copy unless a change with a newer ticket has already shown.
  void publish(const DisplayChoice& choice, Ticket ticket) {
    std::lock_guard lock(mutex_);
    if (ticket <= shown_ticket_) return;
    shown_ticket_ = ticket;
    choice_ = choice;
  }
  void publish(const DisplayPrefs& prefs, Ticket ticket) {
    publish(DisplayChoice::from_prefs(prefs), ticket);
  }

  // Replaces the copy now (start-up, or a writer that orders itself).
  void publish(const DisplayChoice& choice) { publish(choice, take_ticket()); }
  void publish(const DisplayPrefs& prefs) { publish(DisplayChoice::from_prefs(prefs)); }

 private:
  mutable std::mutex mutex_;
  DisplayChoice choice_;
  Ticket shown_ticket_ = 0;
  std::atomic<Ticket> next_ticket_{0};
};

inline DisplayChoice DisplayChoice::from_prefs(const DisplayPrefs& prefs) {
  return DisplayChoice{prefs.monitor, prefs.monitor_fingerprint, prefs.fullscreen, prefs.placement};
}

}  // namespace orvex
