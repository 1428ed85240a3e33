/*
 * Starts named threads whose bodies are wrapped so that an escaping exception is reported and
 * swallowed instead of ending the process. spawn builds the wrapper and hands it to start_thread,
 * which either detaches the thread or keeps it for join_all, depending on the mode. spawn_or_fail
 * and spawn_restarting are both built on spawn. threads_ is shared between start_thread and
 * join_all under threads_mutex_.
 */
#include "core/threads/spawner.h"

#include <deque>
#include <exception>
#include <system_error>

#include "core/log/fatal_error.h"

namespace orvex {

bool run_guarded(const std::function<void()>& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    report_failure(failure_from(std::current_exception()));
    return false;
  }
}

Spawner::Spawner(ThreadNames& names, Mode mode) : names_(names), mode_(mode) {}

Spawner::~Spawner() { join_all(); }

void Spawner::join_all() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threads_mutex_);
    // The list is swapped out under the lock and joined outside it, so a joined thread that spawns
    // another does not block on the mutex. Threads started after the swap are not joined by this
    // call.
    threads.swap(threads_);
  }
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

bool Spawner::start_thread(std::function<void()> task) {
  try {
    std::thread thread(std::move(task));
    if (mode_ == Mode::kDetach) {
      thread.detach();
    } else {
      std::lock_guard lock(threads_mutex_);
      threads_.push_back(std::move(thread));
    }
    return true;
  } catch (const std::system_error&) {
    // The std::thread constructor throws std::system_error when no thread can be started; the task
    // then never runs.
    return false;
  }
}

bool Spawner::spawn(std::string name, std::function<void()> body) {
  return start_thread([this, name = std::move(name), body = std::move(body)]() mutable {
    if (!name.empty()) {
      set_current_thread_name(name);
      try {
        // A failure while recording the name is swallowed, so the body still runs.
        names_.name_current_thread(name);
      } catch (...) {
      }
    }
    run_guarded(body);
  });
}

void Spawner::spawn_or_fail(std::string name, std::function<void()> body, std::source_location location) {
  if (!spawn(std::move(name), std::move(body))) fatal_error("failed to spawn thread", location);
}

bool Spawner::spawn_restarting(std::string name, std::function<void()> body, LogSink& log, Clock& clock) {
  const std::string quoted = "`" + name + "`";
  // log and clock are captured by reference, so they must outlive the thread.
  return spawn(name, [body = std::move(body), quoted, &log, &clock] {
    constexpr FileTime kWindow = 60 * kFileTimeUnitsPerSecond;
    std::deque<FileTime> failures;
    // A failed body is rerun at once on the same thread, with no pause.
    while (!run_guarded(body)) {
      const FileTime now = clock.now();
      failures.push_back(now);
      // A sliding one-minute window: failures a minute old or more, or stamped after now, are
      // dropped. Failures at 0 s, 50 s and 70 s leave two entries and a restart; a fourth at 100 s
      // leaves 50, 70 and 100, so the thread gives up.
      while (!failures.empty() && (now < failures.front() || now - failures.front() >= kWindow)) {
        failures.pop_front();
      }
      if (failures.size() >= 3) {
        log.log_line(tag::kThread, quoted + " failed three times within a minute; it is not started again");
        return;
      }
      log.log_line(tag::kThread, quoted + " failed and was started again");
    }
  });
}

}  // namespace orvex
