#include "core/bridge/command_threads.h"

#include <string>

#include "core/threads/spawner.h"

namespace orvex {

CommandThreads::CommandThreads(Spawner& spawner, LogSink& log, Clock& clock, int per_command)
    : spawner_(spawner),
      log_(log, clock, kLogInterval),
      per_command_(per_command),
      counts_(std::make_shared<Counts>()) {}

bool CommandThreads::start(CommandAction action, std::function<void()> body,
                           const std::function<void()>& first) {
  const auto index = static_cast<std::size_t>(action);
  std::atomic<int>& count = (*counts_)[index];
  const std::string name(action_name(action));
  if (count.fetch_add(1) >= per_command_) {
    count.fetch_sub(1);
    log_.log_line(tag::kThread, "page command `" + name + "` dropped: " + std::to_string(per_command_) +
                                    " of its kind are still running");
    return false;
  }
  // The count is given back when the thread ends, however its body ends.
  struct Release {
    std::shared_ptr<Counts> counts;
    std::size_t index;
    ~Release() { (*counts)[index].fetch_sub(1); }
  };
  auto release = std::shared_ptr<Release>(new Release{counts_, index});
  if (first) first();
  const bool started = spawner_.spawn("", [release, body = std::move(body)] { body(); });
  if (!started) {
    log_.log_line(tag::kThread, "page command `" + name + "` dropped: its thread could not be started");
  }
  return started;
}

int CommandThreads::in_flight(CommandAction action) const {
  return (*counts_)[static_cast<std::size_t>(action)].load();
}

}  // namespace orvex
