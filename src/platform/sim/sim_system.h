// The simulated environment, folders, clock and thread names.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/clock.h"
#include "core/ports/env.h"
#include "core/ports/folders.h"
#include "core/ports/thread_names.h"

namespace orvex::sim {

class SimEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override;
  void set(const std::string& name, std::string value);
  void unset(const std::string& name);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
};

// Windows-like folders under one root folder of the real file system: the log
// base is the simulated APPDATA variable (unset: no log), the settings live
// in <root>/roaming, the temporary folder is <root>/temp.
class SimFolders final : public Folders {
 public:
  SimFolders(const Env& env, std::string root);
  std::optional<std::string> log_base() const override;
  std::optional<std::string> config_base() const override;
  std::string temp() const override;
  std::optional<std::string> resources() const override;
  std::optional<std::string> executable() const override;

  void set_config_base(std::optional<std::string> folder);
  void set_resources(std::optional<std::string> folder);
  void set_executable(std::optional<std::string> path);

 private:
  const Env& env_;
  std::string root_;
  mutable std::mutex mutex_;
  std::optional<std::string> config_base_;
  std::optional<std::string> resources_;
  std::optional<std::string> executable_;
};

// Virtual time: sleeping advances it at once (a rung bell: not at all).
class SimClock final : public Clock {
 public:
  explicit SimClock(FileTime start);
  FileTime now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
  void wait_for_ring(Doorbell& bell, std::uint64_t seen, std::chrono::milliseconds limit) override;
  void set(FileTime time);
  void advance(std::chrono::milliseconds duration);

 private:
  std::atomic<FileTime> now_;
};

// FILETIME of a UTC calendar time, for readable test clocks.
FileTime filetime_from_utc(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                           unsigned second = 0, unsigned millisecond = 0);

class SimThreadNames final : public ThreadNames {
 public:
  void name_current_thread(std::string_view name) override;
  std::vector<std::string> names() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

}  // namespace orvex::sim
