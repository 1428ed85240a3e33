// A ShellCommands that records each call as "name(arguments)@thread", where
// the thread is "ui" for the thread that made the recorder (the test's, which
// stands for the UI thread) and "new" for any other.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/bridge/shell_commands.h"

namespace orvex::test {

class RecordingCommands final : public ShellCommands {
 public:
  void open_search_overlay() override { record("open_search_overlay()"); }
  void open_login_window() override { record("open_login_window()"); }
  void restart_from_dashboard() override { record("restart_from_dashboard()"); }
  void go_home() override { record("go_home()"); }
  void return_home() override { record("return_home()"); }
  bool set_remote_desktop_switch(bool on) override {
    record("set_remote_desktop_switch(" + word(on) + ")");
    return remote_desktop_switch_.exchange(on);
  }
  void set_remote_desktop_hiding(bool on) override { record("set_remote_desktop_hiding(" + word(on) + ")"); }
  void set_home_gesture(bool on) override { record("set_home_gesture(" + word(on) + ")"); }
  void enable_task() override { record("enable_task()"); }
  void run_bootstrap() override { record("run_bootstrap()"); }
  void start_typing() override { record("start_typing()"); }
  void end_typing() override { record("end_typing()"); }
  void set_game_state(bool running) override { record("set_game_state(" + word(running) + ")"); }
  void start_update() override { record("start_update()"); }
  void restore_pointer() override { record("restore_pointer()"); }
  void display_auto() override { record("display_auto()"); }
  void display_phone(bool now) override { record("display_phone(" + word(now) + ")"); }
  void display_screen(const std::string& id, std::optional<bool> fullscreen) override {
    record("display_screen(" + id + (fullscreen ? ", " + word(*fullscreen) : std::string()) + ")");
  }
  void display_fullscreen(bool on) override { record("display_fullscreen(" + word(on) + ")"); }
  void toggle_fullscreen() override { record("toggle_fullscreen()"); }

  bool remote_desktop_switch() const { return remote_desktop_switch_.load(); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  std::atomic<bool> remote_desktop_switch_{false};
  static std::string word(bool value) { return value ? "true" : "false"; }
  void record(std::string call) {
    call += std::this_thread::get_id() == ui_thread_ ? "@ui" : "@new";
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  std::thread::id ui_thread_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace orvex::test
