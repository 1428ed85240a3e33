// Every thread the shell starts goes through the spawner: it names the thread
// and turns a failure escaping the body into the PANIC line. A failing thread
// ends only itself.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log_sink.h"
#include "core/ports/clock.h"
#include "core/ports/thread_names.h"

namespace orvex {

class Spawner {
 public:
  enum class Mode {
    kDetach,            // the shell: threads end with the process
    kJoinOnDestruction  // tests: the spawner waits for its threads
  };

  explicit Spawner(ThreadNames& names, Mode mode = Mode::kDetach);
  virtual ~Spawner();
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  // Starts the body on a new thread with the name (empty: an unnamed thread).
  // False when the thread cannot be started.
  bool spawn(std::string name, std::function<void()> body);

  // Like spawn, but a thread that cannot be started is the fatal error
  // "failed to spawn thread" on the calling thread.
  void spawn_or_fail(std::string name, std::function<void()> body,
                     std::source_location location = std::source_location::current());

  // For the guard threads: a body that fails is started again on the same
  // thread with a "thread" line saying so; the third failure within a minute
  // gives up with a "thread" line. A body that returns ends the thread.
  bool spawn_restarting(std::string name, std::function<void()> body, LogSink& log, Clock& clock);

  // Waits for the threads started so far (only in kJoinOnDestruction mode).
  void join_all();

 protected:
  // Starts a thread running the task; false when that fails. Tests override
  // it to make thread creation fail.
  virtual bool start_thread(std::function<void()> task);

 private:
  ThreadNames& names_;
  Mode mode_;
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
};

// Runs a body as the spawner's threads do: a failure that escapes it is
// reported through the fatal-error hook and then swallowed. True when the
// body returned normally.
bool run_guarded(const std::function<void()>& body) noexcept;

}  // namespace orvex
