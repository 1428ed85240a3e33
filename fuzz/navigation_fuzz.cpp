// The kiosk window's whole navigation decision on the simulated platform, on
// any address: no fault; what is allowed is the shell's own world; what is
// handed to the system is a web, mail or phone address that parses back to
// one; commands run only for refused navigations, with well-formed values.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/bridge/command_threads.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/bridge/shell_commands.h"
#include "core/log/log_sink.h"
#include "core/ports/opener.h"
#include "core/text/utf8.h"
#include "core/threads/spawner.h"
#include "core/url/url.h"
#include "fuzz/fuzz_input.h"
#include "platform/posix/idn2_idna.h"
#include "platform/sim/sim_recording_opener.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"

namespace {

using orvex::NavigationDecision;

class CountingCommands final : public orvex::ShellCommands {
 public:
  void open_search_overlay() override { count(); }
  void open_login_window() override { count(); }
  void restart_from_dashboard() override { count(); }
  void go_home() override { count(); }
  void return_home() override { count(); }
  bool set_remote_desktop_switch(bool) override {
    count();
    return false;
  }
  void set_remote_desktop_hiding(bool) override { count(); }
  void set_home_gesture(bool) override { count(); }
  void enable_task() override { count(); }
  void run_bootstrap() override { count(); }
  void start_typing() override { count(); }
  void end_typing() override { count(); }
  void set_game_state(bool) override { count(); }
  void start_update() override { count(); }
  void restore_pointer() override { count(); }
  void display_auto() override { count(); }
  void display_phone(bool) override { count(); }
  void display_screen(const std::string& id, std::optional<bool>) override {
    // The id is counted after percent-decoding and read as UTF-8.
    ORVEX_FUZZ_CHECK(!id.empty() && id.size() <= 256 * 3);
    ORVEX_FUZZ_CHECK(orvex::is_valid_utf8(id));
    count();
  }
  void display_fullscreen(bool) override { count(); }
  void toggle_fullscreen() override { count(); }

  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void count() {
    std::lock_guard lock(mutex_);
    ++calls_;
  }
  std::mutex mutex_;
  int calls_ = 0;
};

class NullLog final : public orvex::LogSink {
 public:
  void log_line(std::string_view, std::string_view) noexcept override {}
};

struct World {
  World() {
    orvex::WindowOptions options;
    options.label = "main";
    options.content = std::string("http://127.0.0.1:3030/");
    options.on_navigation = [this](const orvex::NavigationRequest& request) {
      return navigation.decide(request);
    };
    kiosk = shell.create_window(options).window;
    ORVEX_FUZZ_CHECK(kiosk != nullptr);
  }

  orvex::sim::SimTrace trace;
  orvex::sim::SimScreens screens;
  orvex::sim::SimWindowShell shell{trace, screens};
  orvex::sim::SimThreadNames names;
  orvex::Spawner spawner{names, orvex::Spawner::Mode::kJoinOnDestruction};
  CountingCommands commands;
  orvex::sim::RecordingOpener opener;
  orvex::posix::Idn2Idna idna;
  NullLog log;
  orvex::sim::SimClock clock{0};
  orvex::CommandThreads threads{spawner, log, clock};
  std::atomic<std::uint16_t> backend_port{3030};
  orvex::KioskNavigation navigation{commands, threads, opener, shell.builtin_origin(), backend_port, &idna};
  std::shared_ptr<orvex::Window> kiosk;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World* world = new World();  // lives for the whole run, as the kiosk does
  const std::string url(orvex::fuzz::as_text(data, size));
  world->opener.opened.clear();
  const int calls_before = world->commands.calls();
  const auto decision = world->shell.navigate("main", url);
  world->spawner.join_all();
  ORVEX_FUZZ_CHECK(decision.has_value());
  const bool commanded = world->commands.calls() != calls_before;

  if (*decision == NavigationDecision::kAllow) {
    ORVEX_FUZZ_CHECK(!commanded && world->opener.opened.empty());
    const auto parsed = orvex::parse_url(url, nullptr, &world->idna);
    ORVEX_FUZZ_CHECK(parsed.has_value());
    const std::string& scheme = parsed->scheme();
    const auto origin = world->shell.builtin_origin();
    if (scheme == "http" || scheme == "https") {
      ORVEX_FUZZ_CHECK(orvex::is_loopback_host(parsed->hostname(), origin));
    } else {
      ORVEX_FUZZ_CHECK(scheme == "data" || scheme == "blob" || scheme == "about" || scheme == origin.scheme);
    }
  }
  if (!world->opener.opened.empty()) {
    ORVEX_FUZZ_CHECK(world->opener.opened.size() == 1 && !commanded);
    const auto handed = orvex::parse_url(world->opener.opened[0], nullptr, &world->idna);
    ORVEX_FUZZ_CHECK(handed.has_value() && orvex::is_hand_off_scheme(handed->scheme()));
  }
  return 0;
}
