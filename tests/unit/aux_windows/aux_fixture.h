// A simulated desktop for the auxiliary windows: screens, a window shell that
// records every window operation, real files in a temporary folder, and a
// spawner whose threads the test waits for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/gpu/render_gpu.h"
#include "core/log/log_sink.h"
#include "core/threads/spawner.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_window_shell.h"
#include "tests/support/temp_dir.h"

namespace orvex::test {

// Log lines with the thread that wrote them.
class ThreadAwareLog final : public LogSink {
 public:
  void log_line(std::string_view tag, std::string_view message) noexcept override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(tag) + " " + std::string(message));
    threads_.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::thread::id> threads_;
};

class AuxWorld : public ::testing::Test {
 protected:
  AuxWorld() : folders_(env_, dir_.path()) {
    std::filesystem::create_directories(folders_.temp());
    screens_.set_screens(ScreenList{sim::make_screen(R"(\\.\DISPLAY1)", 1920, 1080)});
  }

  // Completion threads use objects of the test; they end before those do.
  void TearDown() override { spawner_.join_all(); }

  // The window's operations since the last clear, without the source.
  std::vector<std::string> ops(const std::string& label) const {
    return trace_.entries_of("window " + label);
  }
  // Windows built with that label (failed attempts not counted).
  int creations(const std::string& label) const {
    int count = 0;
    for (const auto& entry : trace_.entries_of("shell")) {
      if (entry.starts_with("create " + label + " ") && !entry.starts_with("create " + label + " failed:"))
        ++count;
    }
    return count;
  }

  TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_;
  posix::PosixFiles files_;
  sim::SimTrace trace_;
  sim::SimScreens screens_;
  sim::SimWindowShell shell_{trace_, screens_};
  RenderGpu render_gpu_;
  ThreadAwareLog log_;
  sim::SimThreadNames names_;
  Spawner spawner_{names_, Spawner::Mode::kJoinOnDestruction};
};

}  // namespace orvex::test
