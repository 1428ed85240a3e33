// When updates run and what the page and the log hear of them: the offer
// made once per process after the first dashboard load, and install runs
// started by the page, one at a time on a thread of its own, each held to
// the run bounds (deadline, minimum rate).
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <string>

#include "core/log/log_sink.h"
#include "core/ports/http.h"
#include "core/state/shell_state.h"
#include "core/threads/spawner.h"
#include "core/update/run_bounds.h"
#include "core/update/updater.h"

namespace orvex::update {

enum class UpdateMode {
  kSelfUpdate,   // the shell installs its own releases (Windows)
  kUnavailable,  // the system's package manager updates the shell (Linux)
};

inline constexpr char kRunInFlightMessage[] = "an update is already running";
inline constexpr char kUpdatesUnavailableMessage[] = "updates are not available on this platform";

inline constexpr char kPackageManagerMessage[] =
    "Orvex does not update itself on this system: its updates come from the system's package manager.";

struct UpdateRunnerHooks {
  // Builds an updater from the shell's configuration, once per run, over
  // the run's HTTP client (the shell's, held to the run bounds).
  std::function<Updater::Built(Http& http)> build_updater;
  // Delivers an update event record to the page (dropped when the kiosk is gone).
  std::function<void(const nlohmann::json& record)> send_record;
  // Offers a release version (without the leading "v") to the page.
  std::function<void(const std::string& version)> send_offer;
  // Restarts the shell; the "exited" line is already written.
  std::function<void()> restart;
};

class UpdateRunner {
 public:
  // `http` is the shell's client (null where there is none).
  UpdateRunner(UpdateMode mode, Spawner& spawner, LogSink& log, Http* http, UpdateRunnerHooks hooks,
               RunBounds bounds = {});

  // What the capability object reports as shellSelfUpdate.
  bool self_update_available() const { return mode_ == UpdateMode::kSelfUpdate; }

  // For the page-load hook of a loopback page: starts the background check
  // the first time in the process (the flag is taken by exchange) and
  // returns whether this call started it. Never starts without self-update.
  bool start_startup_offer_once(ShellState& state);

  // The same for a caller that has taken the once-per-process flag itself:
  // starts the background check unless self-update is unavailable.
  void start_startup_offer();

  // For the "orvex-update" command: starts an install run on its own
  // thread. While one is in flight, the command is answered at once with an
  // "error" record (check_failed, "an update is already running"); the
  // first such refusal of a run is logged as a check failure, later ones
  // only answered, so that a page tapping fast cannot flood the log.
  void start_install_run();

  // The bodies of the two, on the calling thread.
  void run_startup_offer();
  void run_install();

 private:
  void refuse_second_run();

  UpdateMode mode_;
  Spawner& spawner_;
  LogSink& log_;
  Http* http_;
  UpdateRunnerHooks hooks_;
  RunBounds bounds_;
  std::atomic<bool> run_in_flight_{false};
  std::atomic<bool> refusal_logged_{false};
};

}  // namespace orvex::update
