// The display watchdog: every 3 seconds it compares the kiosk with its
// placement and repairs what has drifted. It hides and shows the kiosk for
// remote desktop, drops an always-on-top state, tells the page when the
// screen layout changed, brings the kiosk back to its screen, shows it when
// its screen returns and hides it when the screen goes. After the computer
// wakes it tries harder for half a minute. Repairs are rationed: five quick
// attempts, then one a minute, the log line about them at most once per 30
// minutes after the fifth.
//
// The platform's display-change notices (listen()) add passes between those
// of the poll: one runs once a burst of notices has had a moment to settle,
// never later than the poll would have run. The poll keeps its beat as the
// backstop for changes no notice reports.
//
// Each pass asks each question about the screens at most once, its repairs
// and display notice included: on a desktop every answer costs round trips
// to the display server, and one answer per question keeps a pass to one
// layout when the screens change in the middle of it. The next pass asks
// again, so a pass for a display change sees the new layout.
//
// The work of one pass is pass(now), driven by any clock; run() is the thin
// loop the thread executes. All state here belongs to the watchdog's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/placement/kiosk_placement.h"
#include "core/ports/clock.h"
#include "core/ports/desktop.h"
#include "core/ports/display_changes.h"
#include "core/ports/doorbell.h"
#include "core/screens/screens_snapshot.h"
#include "core/threads/spawner.h"

namespace orvex {

inline constexpr std::string_view kDisplayWatchdogThreadName = "orvex-display-watchdog";

class DisplayWatchdog {
 public:
  static constexpr std::chrono::milliseconds kPassInterval{3000};
  // From the first display-change notice of a burst to its pass; notices
  // within this window are served by that one pass.
  static constexpr std::chrono::milliseconds kChangeDebounce{200};
  // A gap between passes longer than this is a sleep (or a stopped thread).
  static constexpr FileTime kWakeGap = 20 * kFileTimeUnitsPerSecond;
  // After a wake-up, quick attempts do not run out for this long.
  static constexpr FileTime kFastPeriod = 30 * kFileTimeUnitsPerSecond;
  static constexpr FileTime kSlowAttemptInterval = 60 * kFileTimeUnitsPerSecond;
  static constexpr FileTime kSlowLogInterval = 30 * 60 * kFileTimeUnitsPerSecond;
  static constexpr std::uint32_t kQuickAttempts = 5;

  // `start` is the time the previous pass is taken to have run at. The
  // watchdog places through a copy of `placement` that reads the screens
  // through the pass's snapshot.
  DisplayWatchdog(const KioskPlacement& placement, Desktop& desktop, FileTime start);
  ~DisplayWatchdog();
  DisplayWatchdog(const DisplayWatchdog&) = delete;
  DisplayWatchdog& operator=(const DisplayWatchdog&) = delete;

  // Takes the platform's display-change notices from now on (before start()).
  // False when the platform gives none: the poll alone finds the changes.
  bool listen(DisplayChanges& changes);

  // One pass at `now`. False when the kiosk window is gone: the thread ends.
  bool pass(FileTime now);

  // The thread's body: from the clock's present time, sleep 3 s (or until a
  // display change has settled) and pass, until a pass says the kiosk is gone.
  void run(Clock& clock);

  // Starts run() on the thread "orvex-display-watchdog". When the thread
  // cannot be started that is logged under "thread" and false is returned;
  // the shell then runs without a watchdog. This object and the clock must
  // outlive the thread.
  bool start(Spawner& spawner, Clock& clock);

  // Consecutive repair attempts for the present misplacement.
  std::uint32_t attempts() const { return attempts_; }

 private:
  struct PassFacts {
    FileTime now = 0;
    bool minute_passed = false;
    bool layout_changed = false;
    bool fullscreen = false;
  };
  enum class RepairKind { kEdgeFill, kByScreen };

  NativeHandle kiosk_handle(Window& window) const;
  void drop_topmost(Window& window, NativeHandle handle);
  bool layout_changed(const std::optional<ScreenList>& screens);
  void screen_mode(Window& window, NativeHandle handle, const DisplayChoice& choice, const PassFacts& facts);
  void auto_mode(Window& window, NativeHandle handle, const std::optional<ScreenList>& screens,
                 const PassFacts& facts);
  // True (and the attempts start again) when the kiosk is hidden for a
  // reason the watchdog does not end by itself.
  bool left_hidden(Window& window);
  // The kiosk must fill `target`: repair it when it is elsewhere.
  void keep_filling(Window& window, NativeHandle handle, const ScreenInfo& target, RepairKind kind,
                    const PassFacts& facts);
  void repair(Window& window, NativeHandle handle, const ScreenInfo& target, RepairKind kind,
              const PassFacts& facts);
  void nudge(NativeHandle handle, const ScreenInfo& target);
  void log_repair(std::uint32_t attempt, const std::optional<ScreenInfo>& present, const ScreenInfo& target,
                  FileTime now);

  // The sleep before the next pass: the poll interval, cut short by a
  // display-change notice and its debounce.
  void wait_for_next_pass(Clock& clock);

  // The screens as this pass first read them (renewed as each pass starts).
  ScreensSnapshot pass_screens_;
  KioskPlacement placement_;
  Desktop& desktop_;
  DisplayChanges* changes_ = nullptr;
  // Rung for each display-change notice; the rings up to changes_taken_ have
  // been served by a pass.
  Doorbell change_bell_;
  std::uint64_t changes_taken_ = 0;
  // When the poll runs next (with notices; the poll alone just sleeps).
  FileTime next_poll_ = 0;

  FileTime previous_time_;
  std::optional<FileTime> fast_until_;
  std::uint32_t attempts_ = 0;
  std::optional<FileTime> last_attempt_;
  std::string previous_signature_;
  std::optional<FileTime> last_slow_log_;
};

}  // namespace orvex
