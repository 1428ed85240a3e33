// When updates run and what the page and the log hear of them: the offer
// made once per process after the first dashboard load, and install runs
// started by the page, each on its own thread, neither merged nor queued.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "core/log/log_sink.h"
#include "core/state/shell_state.h"
#include "core/threads/spawner.h"
#include "core/update/updater.h"

namespace orvex::update {

enum class UpdateMode {
  kSelfUpdate,   // the shell installs its own releases (Windows)
  kUnavailable,  // the system's package manager updates the shell (Linux)
};

inline constexpr char kPackageManagerMessage[] =
    "Orvex does not update itself on this system: its updates come from the system's package manager.";

struct UpdateRunnerHooks {
  // Builds an updater from the shell's configuration, once per run.
  std::function<Updater::Built()> build_updater;
  // Delivers an update event record to the page (dropped when the kiosk is gone).
  std::function<void(const nlohmann::json& record)> send_record;
  // Offers a release version (without the leading "v") to the page.
  std::function<void(const std::string& version)> send_offer;
  // Restarts the shell; the "exited" line is already written.
  std::function<void()> restart;
};

class UpdateRunner {
 public:
  UpdateRunner(UpdateMode mode, Spawner& spawner, LogSink& log, UpdateRunnerHooks hooks);

  // What the capability object reports as shellSelfUpdate.
  bool self_update_available() const { return mode_ == UpdateMode::kSelfUpdate; }

  // For the page-load hook of a loopback page: starts the background check
  // the first time in the process (the flag is taken by exchange) and
  // returns whether this call started it. Never starts without self-update.
  bool start_startup_offer_once(ShellState& state);

  // The same for a caller that has taken the once-per-process flag itself:
  // starts the background check unless self-update is unavailable.
  void start_startup_offer();

  // For the "orvex-update" command: starts a new install run on its own
  // thread, beside any run already going.
  void start_install_run();

  // The bodies of the two, on the calling thread.
  void run_startup_offer();
  void run_install();

 private:
  UpdateMode mode_;
  Spawner& spawner_;
  LogSink& log_;
  UpdateRunnerHooks hooks_;
};

}  // namespace orvex::update
