// The threads page commands run on. A page can send commands as fast as it
// can set its location, so each kind of command has a small number of threads
// in flight at most: a command beyond that is dropped, and so is one whose
// thread cannot be started. Either drop writes a "thread" line, at most once
// a minute for the same reason and kind.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/bridge/command_request.h"
#include "core/log/rate_limited_log.h"

namespace orvex {

class Clock;
class LogSink;
class Spawner;

class CommandThreads {
 public:
  static constexpr int kPerCommand = 2;
  static constexpr FileTime kLogInterval = 60 * kFileTimeUnitsPerSecond;

  CommandThreads(Spawner& spawner, LogSink& log, Clock& clock, int per_command = kPerCommand);

  // Runs the body on a new unnamed thread unless `per_command` threads of the
  // action are still running or no thread can be started; false when the
  // command was dropped. `first`, when given, runs on the calling thread once
  // the command is let through, before its thread starts.
  bool start(CommandAction action, std::function<void()> body, const std::function<void()>& first = {});

  // Threads of the action still running.
  int in_flight(CommandAction action) const;

 private:
  static constexpr std::size_t kActions = static_cast<std::size_t>(CommandAction::kToggleFullscreen) + 1;
  using Counts = std::array<std::atomic<int>, kActions>;

  Spawner& spawner_;
  RateLimitedLog log_;
  int per_command_;
  // Shared with the threads, which may outlive a CommandThreads in tests.
  std::shared_ptr<Counts> counts_;
};

}  // namespace orvex
