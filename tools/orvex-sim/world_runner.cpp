/*
 * Runs the shell app against simulated platform parts described by a JSON world and collects a
 * timestamped transcript of what it did. run_world parses the text and builds a World. Its
 * constructor sets the environment, screens, adapters, an optional display.json, the backend port
 * state and scripted programs, and creates the crash log last. World::run checks all events,
 * starts the ShellApp, and for each event in order advances virtual time to its moment while
 * printing trace entries, applies it and flushes again; it then runs to run_for and shuts down.
 * The transcript ends with the crash log read back from the folder, and a JSON or world error
 * becomes the result's error instead.
 */
#include "tools/orvex-sim/world_runner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/app/launch.h"
#include "core/app/shell_app.h"
#include "core/autostart/registry_sign_in_entry.h"
#include "core/log/fatal_error.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_display_changes.h"
#include "platform/sim/sim_net.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_tray.h"
#include "platform/sim/sim_window_shell.h"
#include "platform/sim/virtual_time.h"

namespace orvex::sim {
namespace {

using nlohmann::json;

// Raised for a world that is valid JSON but has the wrong shape. run_world reports its message
// unchanged.
class WorldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Records each open, reveal or launch request in the trace and reports success without opening
// anything. Launch arguments are not recorded.
class QuietOpener final : public Opener {
 public:
  explicit QuietOpener(SimTrace& trace) : trace_(trace) {}
  bool open(const std::string& target) override {
    trace_.record("opener", "open " + target);
    return true;
  }
  bool reveal(const std::string& file) override {
    trace_.record("opener", "reveal " + file);
    return true;
  }
  bool launch(const std::string& program, const std::vector<std::string>&) override {
    trace_.record("opener", "launch " + program);
    return true;
  }

 private:
  SimTrace& trace_;
};

// The name is used only when it is a string. Missing size and position default to 0 and scale to
// 1.0. A value of the wrong JSON type throws a json exception, which run_world reports as an
// invalid world file.
ScreenInfo screen_from(const json& value) {
  if (!value.is_object()) throw WorldError("a screen must be an object");
  ScreenInfo screen = make_screen(value.contains("name") && value["name"].is_string()
                                      ? std::optional<std::string>(value["name"].get<std::string>())
                                      : std::nullopt,
                                  value.value("width", 0u), value.value("height", 0u), value.value("x", 0),
                                  value.value("y", 0), value.value("scale", 1.0));
  // "work" replaces the work area only when present, and it must then have exactly four elements.
  if (value.contains("work")) {
    const auto& work = value["work"];
    if (!work.is_array() || work.size() != 4) throw WorldError("\"work\" must be [x, y, width, height]");
    screen.work_x = work[0].get<std::int32_t>();
    screen.work_y = work[1].get<std::int32_t>();
    screen.work_width = work[2].get<std::uint32_t>();
    screen.work_height = work[3].get<std::uint32_t>();
  }
  return screen;
}

// Every field is optional. A value that is not an object makes value() throw a json type error.
DisplayAdapter adapter_from(const json& value) {
  DisplayAdapter adapter;
  adapter.description = value.value("description", "");
  adapter.device_name = value.value("device_name", "");
  adapter.width = value.value("width", 0u);
  adapter.height = value.value("height", 0u);
  adapter.primary = value.value("primary", false);
  adapter.is_virtual = value.value("virtual", false);
  return adapter;
}

// Converts FileTime units to seconds with two decimals, so one and a half seconds' worth prints as
// 1.50.
std::string seconds_text(FileTime since_start) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << static_cast<double>(since_start) / kFileTimeUnitsPerSecond;
  return text.str();
}

// Owns every simulated part and the ShellApp for one run. Member order matters here: start_ is
// declared before the clocks built from it, and trace_ and screens_ before the parts that take
// them.
class World {
 public:
  World(const json& world, const std::string& folder) : folder_(folder), folders_(env_, folder) {
    // APPDATA points into the run folder, which is where log_text later reads crash.log from.
    env_.set("APPDATA", (std::filesystem::path(folder) / "appdata").string());
    env_.set("SystemRoot", "C:\\Windows");
    folders_.set_executable("C:\\Program Files\\Orvex\\orvex.exe");
    if (world.contains("environment")) {
      // World environment entries are applied after the defaults, so they can replace APPDATA or
      // SystemRoot. Each value must be a string.
      for (const auto& [name, value] : world["environment"].items()) env_.set(name, value.get<std::string>());
    }
    if (world.contains("arguments")) arguments_ = world["arguments"].get<std::vector<std::string>>();
    ScreenList screens;
    // Screens and adapters are optional lists. Without them the simulated lists are empty.
    for (const auto& screen : world.value("screens", json::array())) screens.push_back(screen_from(screen));
    screens_.set_screens(screens);
    AdapterList adapters;
    for (const auto& adapter : world.value("adapters", json::array()))
      adapters.push_back(adapter_from(adapter));
    screens_.set_adapters(adapters);
    if (world.contains("display_json")) {
      const auto& prefs = world["display_json"];
      // A string is written as given, which lets a world supply a broken file. Any other JSON is
      // pretty-printed first.
      const std::string text = prefs.is_string() ? prefs.get<std::string>() : prefs.dump(2);
      const auto path = std::filesystem::path(folder) / "roaming" / "com.lanterbrook.orvex";
      std::filesystem::create_directories(path);
      std::ofstream(path / "display.json", std::ios::binary) << text;
    }
    // Any value but "listening" leaves the port refusing. The port is read from ORVEX_PORT after
    // the world environment is applied, so a world can move it.
    const std::string backend = world.value("backend", "refusing");
    net_.set_port(backend_port_from(env_.get("ORVEX_PORT")),
                  backend == "listening" ? SimPort::kListening : SimPort::kRefusing);
    if (world.contains("programs")) {
      for (const auto& [program, behaviour] : world["programs"].items()) {
        SimProgram scripted;
        // Missing fields give a program that starts, exits with 0 and prints nothing.
        scripted.startable = behaviour.value("startable", true);
        scripted.exit_code = behaviour.value("exit_code", 0);
        scripted.output = behaviour.value("output", "");
        processes_.install(program, scripted);
      }
    }
    // The crash log is built last, once the folders and environment it depends on are set.
    log_.emplace(folders_, files_, time_);
  }

  void run(const json& world, std::string& output) {
    // Runs before the fatal error hook and the app exist, so an unknown event stops the run before
    // anything is logged.
    check_events(world);
    install_fatal_error_hook(*log_);
    log_->log_line(tag::kLaunched, launched_message(arguments_));
    ShellPlatform platform{env_, folders_, time_, files_,         shell_,   screens_, desktop_, processes_,
                           net_, opener_,  tray_, sign_in_entry_, spawner_, *log_,    errors_};
    platform.display_changes = &display_changes_;
    app_ = std::make_unique<ShellApp>(platform, arguments_);
    // A setup error is logged as a panic, and the run ends without events or the final advance.
    // The transcript still gets the trace recorded so far.
    if (auto error = app_->setup()) {
      log_->log_line(tag::kPanic, "in thread `main`: error while building the Orvex native app: " + *error);
      flush(output);
      return;
    }
    flush(output);
    // Event times and run_for count seconds since start_, which a sleep event moves forward.
    // run_for defaults to 60.
    const double run_for = world.value("run_for", 60.0);
    for (const auto& event : world.value("events", json::array())) {
      const double at = event.value("at", 0.0);
      // Wake-ups due before the event run first, so their entries carry their own times.
      advance_printing(start_ + static_cast<FileTime>(at * kFileTimeUnitsPerSecond), output);
      apply(event, output);
      time_.settle();
      flush(output);
    }
    advance_printing(start_ + static_cast<FileTime>(run_for * kFileTimeUnitsPerSecond), output);
    finish();
  }

  // The threads end in the pass after the kiosk has gone; the spawner then
  // waits for them.
  void finish() {
    shell_.destroy("main");
    time_.advance_by(std::chrono::seconds(10));
    spawner_.join_all();
  }

  // Also runs when an exception leaves run early, so the threads are joined before the members
  // they use are destroyed. After a normal run, finish has already run once.
  ~World() { finish(); }

  std::string log_text() const {
    std::ifstream in(std::filesystem::path(folder_) / "appdata" / "com.lanterbrook.orvex" / "crash.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  // Every event is checked before the shell starts, so that a mistake in
  // the file never leaves a half-run behind.
  static void check_events(const json& world) {
    // An event is known when it holds any of these keys. One that holds several still passes, and
    // apply then acts only on the first key in its own order.
    static const char* const kKinds[] = {
        "unplug",    "plug",       "rename", "rescale",       "unreadable",     "sleep",  "navigate",
        "page_load", "page_fails", "tray",   "second_launch", "remote_session", "backend"};
    for (const auto& event : world.value("events", json::array())) {
      if (!event.is_object()) throw WorldError("an event must be an object: " + event.dump());
      const bool known = std::any_of(std::begin(kKinds), std::end(kKinds),
                                     [&](const char* kind) { return event.contains(kind); });
      if (!known) throw WorldError("unknown event: " + event.dump());
    }
  }

  void apply(const json& event, std::string& output) {
    // The stamp is taken before the event acts, as time since start_.
    const std::string at = "[" + seconds_text(time_.now() - start_) + " s] ";
    if (event.contains("unplug")) {
      output += at + "world: unplug " + event["unplug"].get<std::string>() + "\n";
      screens_.unplug(event["unplug"].get<std::string>());
      display_changes_.notify();
    } else if (event.contains("plug")) {
      const ScreenInfo screen = screen_from(event["plug"]);
      output += at + "world: plug " + screen.name.value_or("?") + "\n";
      screens_.plug(screen);
      display_changes_.notify();
    } else if (event.contains("rename")) {
      const auto names = event["rename"].get<std::vector<std::string>>();
      // The pair's length is checked only here, when the event runs, so a wrong length throws
      // WorldError while the shell is running.
      if (names.size() != 2) throw WorldError("\"rename\" takes [from, to]");
      output += at + "world: rename " + names[0] + " to " + names[1] + "\n";
      screens_.rename(names[0], names[1]);
      display_changes_.notify();
    } else if (event.contains("rescale")) {
      const auto& rescale = event["rescale"];
      // "rescale" takes [name, scale].
      output += at + "world: rescale " + rescale[0].get<std::string>() + "\n";
      screens_.rescale(rescale[0].get<std::string>(), rescale[1].get<double>());
      display_changes_.notify();
    } else if (event.contains("unreadable")) {
      output += at + "world: the screen list cannot be read\n";
      // Unlike the other screen events, this one sends no display change notice.
      screens_.set_screens(std::nullopt);
    } else if (event.contains("sleep")) {
      const double seconds = event["sleep"].get<double>();
      output += at + "world: the computer sleeps for " +
                seconds_text(static_cast<FileTime>(seconds * kFileTimeUnitsPerSecond)) + " s\n";
      // Nothing runs while it sleeps: the clock jumps and every sleeper
      // wakes late.
      time_.jump_to(time_.now() + static_cast<FileTime>(seconds * kFileTimeUnitsPerSecond));
      // Shifting start_ by the sleep keeps stamps and later event times in awake time. A 30 s
      // sleep at 10 s moves the clock 30 s on, yet the stamp still reads 10.00, and an event at 20
      // s comes 10 s of awake time later.
      start_ += static_cast<FileTime>(seconds * kFileTimeUnitsPerSecond);
      display_changes_.notify();  // the resume
    } else if (event.contains("navigate")) {
      const std::string url = event["navigate"].get<std::string>();
      output += at + "world: the page navigates to " + url + "\n";
      // Each page event targets the window named by "window", which defaults to main.
      shell_.navigate(event.value("window", std::string("main")), url);
    } else if (event.contains("page_load")) {
      const std::string url = event["page_load"].get<std::string>();
      output += at + "world: a page loads: " + url + "\n";
      shell_.report_page_load(event.value("window", std::string("main")), url, PageLoadEvent::kFinished);
    } else if (event.contains("page_fails")) {
      const std::string url = event["page_fails"].get<std::string>();
      output += at + "world: the page navigates to " + url + ", which does not load\n";
      shell_.navigate_failing(event.value("window", std::string("main")), url);
    } else if (event.contains("tray")) {
      const std::string id = event["tray"].get<std::string>();
      output += at + "world: the user chooses the tray item " + id + "\n";
      tray_.choose(id);
    } else if (event.contains("second_launch")) {
      const auto arguments = event["second_launch"].get<std::vector<std::string>>();
      output += at + "world: a second launch\n";
      log_->log_line(tag::kLaunched, launched_message(arguments));
      app_->on_second_instance(arguments, "C:\\");
    } else if (event.contains("remote_session")) {
      const bool remote = event["remote_session"].get<bool>();
      output += at + std::string("world: a remote session ") + (remote ? "starts" : "ends") + "\n";
      desktop_.set_remote_session(remote);
      display_changes_.notify();  // the session change
    } else if (event.contains("backend")) {
      const bool listening = event["backend"].get<std::string>() == "listening";
      output += at + std::string("world: the backend ") + (listening ? "listens" : "stops") + "\n";
      // Uses the port the app holds now, which may differ from the one set at construction.
      net_.set_port(app_->state().backend_port.load(), listening ? SimPort::kListening : SimPort::kRefusing);
    } else {
      throw WorldError("unknown event: " + event.dump());
    }
  }

  // Runs every wake-up until the time, one instant after another, so that
  // each trace entry is printed with the time it happened at.
  void advance_printing(FileTime until, std::string& output) {
    // Wake-ups exactly at until still run. The first one after it ends the loop, and the clock
    // then moves to until itself.
    while (auto wake = time_.next_wake()) {
      if (*wake > until) break;
      time_.advance_to(*wake);
      flush(output);
    }
    time_.advance_to(until);
    flush(output);
  }

  // Appends the trace entries recorded since the last call.
  void flush(std::string& output) {
    const auto entries = trace_.entries();
    const std::string at = "[" + seconds_text(time_.now() - start_) + " s] ";
    // Every new entry gets the current stamp, so entries recorded between two flushes share one
    // time.
    for (std::size_t i = printed_; i < entries.size(); ++i) output += at + entries[i] + "\n";
    printed_ = entries.size();
  }

  std::string folder_;
  SimTrace trace_;
  SimEnv env_;
  SimFolders folders_;
  // The fixed instant every run starts from, so repeated runs see the same times.
  FileTime start_ = filetime_from_utc(2026, 3, 1, 8, 0, 0);
  VirtualTime time_{start_};
  // A second clock with the same start, given to processes and net instead of time_.
  SimClock side_clock_{start_};
  posix::PosixFiles files_;
  SimScreens screens_;
  SimDisplayChanges display_changes_;
  SimWindowShell shell_{trace_, screens_};
  SimDesktop desktop_{trace_, shell_};
  SimProcesses processes_{trace_, side_clock_};
  SimNet net_{trace_, side_clock_};
  SimRegistry registry_{trace_};
  RegistrySignInEntry sign_in_entry_{registry_, folders_};
  SimTray tray_{trace_};
  SimThreadNames names_;
  SimSpawner spawner_{names_, time_};
  QuietOpener opener_{trace_};
  std::ostringstream errors_;
  std::optional<CrashLog> log_;
  std::vector<std::string> arguments_;
  std::unique_ptr<ShellApp> app_;
  // Count of trace entries already printed, so flush appends only the newer ones.
  std::size_t printed_ = 0;
};

}  // namespace

// ok is set only after the whole run and the crash log read have finished. On a thrown error the
// output gathered so far is kept but ok stays false. Exceptions of other types are not caught
// here.
WorldRunResult run_world(const std::string& world_text, const std::string& folder) {
  WorldRunResult result;
  try {
    const json world = json::parse(world_text);
    if (!world.is_object()) throw WorldError("a world is a JSON object");
    World simulated(world, folder);
    simulated.run(world, result.output);
    // The crash log is read after run returns, while the World still exists. Its destructor runs
    // when the block ends.
    result.output += "--- crash.log\n" + simulated.log_text();
    result.ok = true;
  } catch (const json::exception& error) {
    result.error = std::string("the world file is not valid: ") + error.what();
  } catch (const WorldError& error) {
    result.error = error.what();
  }
  return result;
}

}  // namespace orvex::sim
