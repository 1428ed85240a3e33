#include "core/update/update_runner.h"

#include "core/update/update_record.h"

namespace orvex::update {

UpdateRunner::UpdateRunner(UpdateMode mode, Spawner& spawner, LogSink& log, Http* http,
                           UpdateRunnerHooks hooks, RunBounds bounds)
    : mode_(mode), spawner_(spawner), log_(log), http_(http), hooks_(std::move(hooks)), bounds_(bounds) {}

bool UpdateRunner::start_startup_offer_once(ShellState& state) {
  if (!self_update_available()) return false;
  if (state.update_check_started.exchange(true)) return false;
  start_startup_offer();
  return true;
}

void UpdateRunner::start_startup_offer() {
  if (!self_update_available()) return;
  spawner_.spawn_or_fail("orvex-update-check", [this] { run_startup_offer(); });
}

void UpdateRunner::start_install_run() {
  if (run_in_flight_.exchange(true)) {
    refuse_second_run();
    return;
  }
  refusal_logged_.store(false);
  // The slot is given back when the run's body ends, however it ends.
  struct Slot {
    std::atomic<bool>& in_flight;
    ~Slot() { in_flight.store(false); }
  };
  try {
    spawner_.spawn_or_fail("orvex-update", [this] {
      const Slot slot{run_in_flight_};
      run_install();
    });
  } catch (...) {
    run_in_flight_.store(false);
    throw;
  }
}

void UpdateRunner::refuse_second_run() {
  if (!refusal_logged_.exchange(true))
    log_.log_line(tag::kUpdate, std::string("check failed: ") + kRunInFlightMessage);
  hooks_.send_record(error_record(kCheckFailedCode, kRunInFlightMessage));
}

void UpdateRunner::run_startup_offer() {
  // The offer fails silently: nothing is logged, sent or downloaded.
  if (http_ == nullptr) return;
  BoundedHttp bounded(*http_, bounds_);
  const auto built = hooks_.build_updater(bounded);
  if (!built.updater) return;
  const auto checked = built.updater->check();
  if (checked.error || !checked.update) return;
  hooks_.send_offer(checked.update->version);
}

void UpdateRunner::run_install() {
  if (!self_update_available()) {
    hooks_.send_record(error_record(kInstallFailedCode, kPackageManagerMessage));
    return;
  }
  hooks_.send_record(phase_record("checking"));
  if (http_ == nullptr) {
    hooks_.send_record(error_record(kCheckFailedCode, kUpdatesUnavailableMessage));
    return;
  }
  // Everything this run asks of the network counts against its bounds.
  BoundedHttp bounded(*http_, bounds_);
  const auto built = hooks_.build_updater(bounded);
  if (!built.updater) {
    hooks_.send_record(error_record(kCheckFailedCode, built.error));
    return;
  }
  const auto checked = built.updater->check();
  if (checked.error) {
    log_.log_line(tag::kUpdate, "check failed: " + *checked.error);
    hooks_.send_record(error_record(kCheckFailedCode, *checked.error));
    return;
  }
  if (!checked.update) {
    hooks_.send_record(phase_record("uptodate"));
    return;
  }
  log_.log_line(tag::kUpdate, "installing v" + checked.update->version);

  DownloadProgress progress;
  const auto installed = built.updater->download_and_install(
      *checked.update,
      [&](std::uint64_t chunk_length, std::optional<std::uint64_t> total) {
        if (auto record = progress.on_chunk(chunk_length, total)) hooks_.send_record(*record);
      },
      [&] { hooks_.send_record(phase_record("installing")); });

  switch (installed.status) {
    case InstallStatus::kInstalled:
      hooks_.send_record(phase_record("restarting"));
      log_.log_line(tag::kExited, "restarting after update");
      hooks_.restart();
      break;
    case InstallStatus::kHandedOver:
      // The installer has the shell's exit in hand; nothing follows.
      break;
    case InstallStatus::kFailed:
      log_.log_line(tag::kUpdate, "install failed: " + installed.error);
      hooks_.send_record(error_record(kInstallFailedCode, installed.error));
      break;
  }
}

}  // namespace orvex::update
