#include "core/update/update_runner.h"

#include "core/update/update_record.h"

namespace orvex::update {

UpdateRunner::UpdateRunner(UpdateMode mode, Spawner& spawner, LogSink& log, UpdateRunnerHooks hooks)
    : mode_(mode), spawner_(spawner), log_(log), hooks_(std::move(hooks)) {}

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
  spawner_.spawn_or_fail("orvex-update", [this] { run_install(); });
}

void UpdateRunner::run_startup_offer() {
  // The offer fails silently: nothing is logged, sent or downloaded.
  const auto built = hooks_.build_updater();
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
  const auto built = hooks_.build_updater();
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
