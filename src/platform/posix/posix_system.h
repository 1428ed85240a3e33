// The process's real environment, clock, folders and thread names on Linux.
#pragma once

#include "core/ports/clock.h"
#include "core/ports/env.h"
#include "core/ports/folders.h"
#include "core/ports/thread_names.h"

namespace orvex::posix {

class PosixEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

class SystemClock final : public Clock {
 public:
  FileTime now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
};

// XDG folders: the crash log under $XDG_STATE_HOME (~/.local/state), the
// settings under $XDG_CONFIG_HOME (~/.config).
class XdgFolders final : public Folders {
 public:
  explicit XdgFolders(const Env& env, std::optional<std::string> resources = std::nullopt);
  std::optional<std::string> log_base() const override;
  std::optional<std::string> config_base() const override;
  std::string temp() const override;
  std::optional<std::string> resources() const override;
  std::optional<std::string> executable() const override;

 private:
  std::optional<std::string> xdg(const char* variable, const char* fallback_below_home) const;
  const Env& env_;
  std::optional<std::string> resources_;
};

class PosixThreadNames final : public ThreadNames {
 public:
  void name_current_thread(std::string_view name) override;
};

}  // namespace orvex::posix
