// Watchdog tests written as timelines: each step changes the simulated world,
// runs one pass (or a pass every 3 seconds over a stretch) at a virtual time,
// and states what must have been logged, done to the windows and saved.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/watchdog/display_watchdog.h"
#include "platform/sim/sim_system.h"
#include "tests/support/kiosk_world.h"

namespace orvex::test {

struct TimelineStep {
  std::string what;
  // Seconds after the watchdog started; with `through`, a pass every 3 s from
  // `at` up to and including `through`.
  double at = 0;
  std::optional<double> through;
  std::function<void(KioskWorld&)> change;
  // Make the change before every pass of the stretch, not only the first.
  bool change_every_pass = false;
  // Every line logged during the step ("<tag> <message>").
  std::vector<std::string> log;
  // Every trace entry of the step (see KioskWorld::ops), unless skip_ops.
  std::vector<std::string> ops;
  bool skip_ops = false;
  // KioskWorld::file() after the step, when given.
  std::optional<std::string> file;
  std::optional<bool> visible;
  // The last pass of the step says the thread ends.
  bool ends = false;
};

inline const FileTime kTimelineStart = sim::filetime_from_utc(2024, 3, 1, 8, 0, 0);

inline FileTime at_seconds(double seconds) {
  return kTimelineStart + std::llround(seconds * static_cast<double>(kFileTimeUnitsPerSecond));
}

class Timeline {
 public:
  explicit Timeline(KioskWorld& world)
      : world_(world), watchdog_(world.placement, world.desktop, kTimelineStart) {}

  DisplayWatchdog& watchdog() { return watchdog_; }

  void run(const std::vector<TimelineStep>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const TimelineStep& step = steps[i];
      std::ostringstream name;
      name << "step " << i + 1 << " at " << step.at << " s: " << step.what;
      SCOPED_TRACE(name.str());
      world_.clear();
      bool goes_on = true;
      const double last = step.through.value_or(step.at);
      for (double t = step.at; t <= last + 1e-9; t += 3) {
        if (step.change && (t == step.at || step.change_every_pass)) step.change(world_);
        goes_on = watchdog_.pass(at_seconds(t));
      }
      EXPECT_EQ(world_.log.lines(), step.log);
      if (!step.skip_ops) {
        EXPECT_EQ(world_.ops(), step.ops);
      }
      if (step.file) {
        EXPECT_EQ(world_.file(), *step.file);
      }
      if (step.visible) {
        EXPECT_EQ(world_.kiosk->state().visible, *step.visible);
      }
      EXPECT_EQ(goes_on, !step.ends);
    }
  }

 private:
  KioskWorld& world_;
  DisplayWatchdog watchdog_;
};

// Helpers that keep the tables short.
inline std::vector<std::string> repeated(std::size_t times, const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < times; ++i) result.insert(result.end(), lines.begin(), lines.end());
  return result;
}

inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> result;
  for (const auto& part : parts) result.insert(result.end(), part.begin(), part.end());
  return result;
}

// The kiosk's operations when it fills an Edge at (x, y).
inline std::vector<std::string> edge_fill_ops(std::int32_t x, std::int32_t y, bool focus = true,
                                              bool show = true) {
  std::vector<std::string> ops;
  if (show) ops.push_back("show");
  const std::string move = "move " + std::to_string(x) + "," + std::to_string(y);
  for (const char* op : {"fullscreen off", "decorations off", "taskbar off"}) ops.push_back(op);
  ops.push_back(move);
  ops.push_back("fullscreen on");
  if (focus) ops.push_back("focus");
  return ops;
}

inline std::vector<std::string> refused(std::vector<std::string> ops) {
  for (auto& op : ops) op += " (refused)";
  return ops;
}

}  // namespace orvex::test
