// orvex-bridge: prints the page scripts the shell produces for inputs given on
// the command line, and shows how the shell reads a URL and what the kiosk's
// navigation decision does with it. The page-side tests run the very text it
// prints; dashboard authors use it to see what the shell tells their page.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/launch.h"
#include "core/bridge/command_threads.h"
#include "core/bridge/kiosk_init_script.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/bridge/legacy_rescue_script.h"
#include "core/bridge/page_callbacks.h"
#include "core/bridge/shell_commands.h"
#include "core/identity/identity.h"
#include "core/log/log_sink.h"
#include "core/ports/opener.h"
#include "core/threads/spawner.h"
#include "core/url/url.h"
#include "platform/posix/idn2_idna.h"
#include "platform/sim/sim_recording_opener.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_trace.h"
#include "platform/sim/sim_window_shell.h"

namespace {

using nlohmann::ordered_json;
using orvex::BuiltinOrigin;

// Exit status for any usage error. main returns 0 after printing, 1 when writing standard output
// fails, and this value when a UsageError reaches it.
constexpr int kExitUsage = 2;

// Printed to standard output for help, and to standard error after the message of a usage error.
// It already ends in a line break, so nothing is added after it.
constexpr std::string_view kUsage = R"(usage: orvex-bridge <command> [arguments]

Page scripts (printed exactly, without a line break after them):
  init-script [--version V] [--port N] [--gpu-flag FLAG] [--placement auto|screen|phone]
              [--setup-available true|false] [--displays JSON-ARRAY] [--self-update true|false]
              [--builtin-scheme SCHEME] [--builtin-host HOST]
  update-prompt VERSION
  update-event JSON-OBJECT
  display JSON-OBJECT
  login-event
  legacy-rescue VERSION

URLs (printed as one JSON object and a line break):
  url URL [--base URL] [--builtin-scheme SCHEME] [--builtin-host HOST]
      [--port PORT] [--top URL]

FLAG is --force_low_power_gpu or --force_high_performance_gpu; without
--gpu-flag no render-GPU flag was chosen. The built-in origin defaults to the
simulated platform's; pass the adapter's own to see what it does. The URL is
decided as the top document's own navigation, without input; that document is
--top, by default the dashboard at the backend's --port (default 3030).
)";

// Thrown by usage_error and caught only in main, so a helper deep in parsing can stop the command
// without each caller checking a result.
struct UsageError {
  std::string message;
};

[[noreturn]] void usage_error(std::string message) {
  throw UsageError{std::move(message)};
}

// Builds a throwaway simulated window shell only to read the built-in origin it reports. The trace
// and screens it needs go away on return, and only the returned origin is kept.
BuiltinOrigin default_origin() {
  orvex::sim::SimTrace trace;
  orvex::sim::SimScreens screens;
  orvex::sim::SimWindowShell shell(trace, screens);
  return shell.builtin_origin();
}

// "--name value" options after the positional arguments.
class Options {
 public:
  // Reads name and value pairs from index first on. Each name must be in known, must have a
  // following value, and may appear once. The value is taken without checks, so a value that
  // starts with dashes works, as in --gpu-flag --force_low_power_gpu. A leftover positional
  // argument fails as an unknown option: "url A B" reports B.
  Options(const std::vector<std::string>& args, std::size_t first, std::vector<std::string_view> known) {
    for (std::size_t i = first; i < args.size(); ++i) {
      const std::string& name = args[i];
      bool is_known = false;
      for (auto candidate : known) is_known = is_known || candidate == name;
      if (!is_known) usage_error("unknown option or extra argument: " + name);
      if (i + 1 >= args.size()) usage_error(name + " needs a value");
      if (values_.count(name) != 0) usage_error(name + " is given twice");
      values_[name] = args[++i];
    }
  }

  // Returns the stored value, or nothing when the option was not given, so callers keep their own
  // defaults.
  std::optional<std::string> get(const std::string& name) const {
    auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

 private:
  // Keyed by the full option name, dashes included.
  std::map<std::string, std::string> values_;
};

// Only the exact lowercase words are accepted, so "True" or "1" is a usage error.
bool parse_bool(const std::string& name, const std::string& value) {
  if (value == "true") return true;
  if (value == "false") return false;
  usage_error(name + " must be true or false, not \"" + value + "\"");
}

// The length and digit checks mean std::stoul never sees more than five digits, so it cannot
// throw. "65536" passes them and is refused by the range check, while "0" is accepted. Signs,
// spaces and the empty string are refused before conversion.
std::uint16_t parse_port(const std::string& value) {
  if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos) {
    usage_error("--port must be a number from 0 to 65535, not \"" + value + "\"");
  }
  const unsigned long number = std::stoul(value);
  if (number > 65535) usage_error("--port must be a number from 0 to 65535, not \"" + value + "\"");
  return static_cast<std::uint16_t>(number);
}

// Only a parse error becomes a usage error here, and valid JSON of the wrong type is refused next.
// The message names only array or object, the two kinds the callers ask for.
nlohmann::json parse_json(const std::string& what, const std::string& text, nlohmann::json::value_t kind) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    usage_error(what + " is not valid JSON: " + error.what());
  }
  if (value.type() != kind) {
    usage_error(what + " must be a JSON " + (kind == nlohmann::json::value_t::array ? "array" : "object"));
  }
  return value;
}

// Starts from the simulated platform's origin and replaces scheme and host separately. Giving only
// --builtin-host keeps the default scheme.
BuiltinOrigin origin_from(const Options& options) {
  BuiltinOrigin origin = default_origin();
  if (auto scheme = options.get("--builtin-scheme")) origin.scheme = *scheme;
  if (auto host = options.get("--builtin-host")) origin.host = *host;
  return origin;
}

// Options start at index 1, right after the command name. Any input not given keeps the default
// from KioskScriptInputs, except the version, which falls back to the built-in version string.
std::string init_script(const std::vector<std::string>& args) {
  const Options options(args, 1,
                        {"--version", "--port", "--gpu-flag", "--placement", "--setup-available",
                         "--displays", "--self-update", "--builtin-scheme", "--builtin-host"});
  orvex::KioskScriptInputs inputs;
  inputs.shell_version = options.get("--version").value_or(std::string(orvex::identity::kVersion));
  if (auto port = options.get("--port")) inputs.port = parse_port(*port);
  if (auto flag = options.get("--gpu-flag")) {
    // Only these two spellings are passed on. Without the option, gpu_flag keeps its default.
    if (*flag != "--force_low_power_gpu" && *flag != "--force_high_performance_gpu") {
      usage_error("--gpu-flag must be --force_low_power_gpu or --force_high_performance_gpu");
    }
    inputs.gpu_flag = *flag;
  }
  if (auto placement = options.get("--placement")) {
    if (*placement == "auto") {
      inputs.placement = orvex::PlacementMode::kAuto;
    } else if (*placement == "screen") {
      inputs.placement = orvex::PlacementMode::kScreen;
    } else if (*placement == "phone") {
      inputs.placement = orvex::PlacementMode::kPhone;
    } else {
      usage_error("--placement must be auto, screen or phone");
    }
  }
  if (auto setup = options.get("--setup-available"))
    inputs.setup_available = parse_bool("--setup-available", *setup);
  if (auto displays = options.get("--displays")) {
    // The array is passed on as parsed, without checking what its elements hold.
    inputs.displays = parse_json("--displays", *displays, nlohmann::json::value_t::array);
  }
  if (auto self_update = options.get("--self-update"))
    inputs.self_update = parse_bool("--self-update", *self_update);
  // Only the host of the resolved origin is copied into the inputs.
  inputs.builtin_host = origin_from(options).host;
  return orvex::kiosk_init_script(inputs);
}

// Records what the decision asks of the shell instead of doing it.
class NullLog final : public orvex::LogSink {
 public:
  // Discards every line, so logging done by CommandThreads during the url command prints nothing.
  void log_line(std::string_view, std::string_view) noexcept override {}
};

// Stands in for the shell and performs nothing. Each command is stored as a JSON record of its
// name, its arguments and the thread it ran on, in call order.
class RecordingCommands final : public orvex::ShellCommands {
 public:
  explicit RecordingCommands(std::thread::id ui_thread) : ui_thread_(ui_thread) {}

  void open_search_overlay() override { record("open_search_overlay"); }
  void open_login_window() override { record("open_login_window"); }
  void restart_from_dashboard() override { record("restart_from_dashboard"); }
  void go_home() override { record("go_home"); }
  void return_home() override { record("return_home"); }
  // Records the request and reports false to the caller.
  bool set_remote_desktop_switch(bool on) override {
    record("set_remote_desktop_switch", {{"on", on}});
    return false;
  }
  void set_remote_desktop_hiding(bool on) override { record("set_remote_desktop_hiding", {{"on", on}}); }
  void set_home_gesture(bool on) override { record("set_home_gesture", {{"on", on}}); }
  void enable_task() override { record("enable_task"); }
  void run_bootstrap() override { record("run_bootstrap"); }
  void start_typing() override { record("start_typing"); }
  void end_typing() override { record("end_typing"); }
  void set_game_state(bool running) override { record("set_game_state", {{"running", running}}); }
  void start_update() override { record("start_update"); }
  void restore_pointer() override { record("restore_pointer"); }
  void display_auto() override { record("display_auto"); }
  void display_phone(bool now) override { record("display_phone", {{"now", now}}); }
  // The fullscreen key appears in the record only when a value was passed, so an absent choice and
  // false stay distinguishable.
  void display_screen(const std::string& id, std::optional<bool> fullscreen) override {
    ordered_json arguments{{"id", id}};
    if (fullscreen) arguments["fullscreen"] = *fullscreen;
    record("display_screen", std::move(arguments));
  }
  void display_fullscreen(bool on) override { record("display_fullscreen", {{"on", on}}); }
  void toggle_fullscreen() override { record("toggle_fullscreen"); }

  // Returns a copy taken under the lock. describe_url calls it only after the spawner has joined,
  // so the list is complete by then.
  ordered_json calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Marks a call "ui" when it is made on the thread that built the recorder and "new" otherwise,
  // which shows the commands CommandThreads moved to a spawned thread. The lock is needed because
  // such threads record while the caller may too.
  void record(std::string_view name, ordered_json arguments = ordered_json::object()) {
    ordered_json call{{"name", name},
                      {"arguments", std::move(arguments)},
                      {"thread", std::this_thread::get_id() == ui_thread_ ? "ui" : "new"}};
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  std::thread::id ui_thread_;
  mutable std::mutex mutex_;
  // Starts as an empty array, so a command that records nothing dumps as [] rather than null.
  ordered_json calls_ = ordered_json::array();
};

// Any value other than the two named above also falls through to "refuse".
std::string_view verdict_word(orvex::NavigationVerdict verdict) {
  switch (verdict) {
    case orvex::NavigationVerdict::kAllow:
      return "allow";
    case orvex::NavigationVerdict::kHandOff:
      return "hand-off";
    case orvex::NavigationVerdict::kRefuse:
      break;
  }
  return "refuse";
}

// args[1] is the URL and options start at index 2. The output always holds a decision. The URL
// fields appear only when parsing succeeded, and "failure" replaces them otherwise.
std::string describe_url(const std::vector<std::string>& args) {
  if (args.size() < 2) usage_error("url needs a URL");
  const Options options(args, 2, {"--base", "--builtin-scheme", "--builtin-host", "--port", "--top"});
  const BuiltinOrigin origin = origin_from(options);
  // Atomic because KioskNavigation is handed this port object. The other calls read the plain
  // value with load().
  const std::atomic<std::uint16_t> port{orvex::backend_port_from(options.get("--port"))};
  const orvex::posix::Idn2Idna idna;

  std::optional<orvex::Url> url;
  // When --base is given but does not parse, the URL itself is never parsed and the output reports
  // failure.
  if (auto base_text = options.get("--base")) {
    if (auto base = orvex::parse_url(*base_text, nullptr, &idna))
      url = orvex::parse_url(args[1], &*base, &idna);
  } else {
    url = orvex::parse_url(args[1], nullptr, &idna);
  }

  ordered_json out = ordered_json::object();
  if (url) {
    out["href"] = url->href();
    out["protocol"] = url->protocol();
    out["hostname"] = url->hostname();
    out["port"] = url->port();
    out["pathname"] = url->pathname();
    out["search"] = url->search();
    out["hash"] = url->hash();
  } else {
    out["failure"] = true;
  }

  // The decision itself, with the shell's actions recorded instead of done.
  orvex::NavigationRequest request;
  // A URL that failed to parse leaves request.url at its default, and the decision still runs.
  if (url) request.url = url->href();
  request.top_document_url =
      options.get("--top").value_or("http://127.0.0.1:" + std::to_string(port.load()) + "/");
  const bool trusted_top = orvex::is_trusted_document(request.top_document_url, origin, port.load(), &idna);
  // plan_navigation gives the verdict and any command without running anything. The real
  // KioskNavigation below runs only when a command is planned, so its calls to the shell can be
  // shown.
  const orvex::NavigationPlan plan = orvex::plan_navigation(url, request, trusted_top, origin, port.load());
  out["decision"] = verdict_word(plan.verdict);
  if (plan.verdict == orvex::NavigationVerdict::kHandOff) out["hand_off"] = plan.hand_off;
  if (plan.command) {
    orvex::sim::SimThreadNames names;
    RecordingCommands commands(std::this_thread::get_id());
    orvex::sim::RecordingOpener opener;
    {
      // The inner block ends before calls() is read, and the spawner joins its threads on
      // destruction, so calls made on spawned threads are already recorded.
      orvex::Spawner spawner(names, orvex::Spawner::Mode::kJoinOnDestruction);
      NullLog log;
      orvex::sim::SimClock clock{0};
      orvex::CommandThreads threads(spawner, log, clock);
      orvex::KioskNavigation navigation(commands, threads, opener, origin, port, &idna);
      navigation.decide(request);
    }
    // The scheme comes from the parsed URL and the action from the plan, and calls lists what
    // decide asked of the shell.
    out["command"] = {{"scheme", url->scheme()},
                      {"action", orvex::action_name(plan.command->action)},
                      {"calls", commands.calls()}};
  }
  // Indents by two spaces, keeps non-ASCII text as is, and replaces invalid UTF-8 rather than
  // throwing. The trailing line break matches the usage text for url.
  return out.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// Dispatches on args[0]. init-script and url check their own arguments, and every other command
// takes an exact count. For example, "update-prompt" alone gives one element instead of two and
// fails with "update-prompt takes 1 argument".
std::string run(const std::vector<std::string>& args) {
  if (args.empty()) usage_error("no command given");
  const std::string& command = args[0];
  auto exactly = [&](std::size_t count) {
    if (args.size() != count + 1) {
      usage_error(command + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s"));
    }
  };
  if (command == "init-script") return init_script(args);
  if (command == "update-prompt") {
    exactly(1);
    return orvex::update_prompt_script(args[1]);
  }
  if (command == "update-event") {
    exactly(1);
    return orvex::update_event_script(
        parse_json("the update event", args[1], nlohmann::json::value_t::object));
  }
  if (command == "display") {
    exactly(1);
    return orvex::display_script(parse_json("the display payload", args[1], nlohmann::json::value_t::object));
  }
  if (command == "login-event") {
    exactly(0);
    return orvex::login_event_script();
  }
  if (command == "legacy-rescue") {
    exactly(1);
    return orvex::legacy_rescue_script(args[1]);
  }
  if (command == "url") return describe_url(args);
  // usage_error never returns, so no return statement follows.
  usage_error("unknown command: " + command);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help is recognised only as the first argument. Anywhere else it is handled as an unknown
  // option.
  if (!args.empty() && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  try {
    std::cout << run(args);
    std::cout.flush();
    // A failed write to standard output, such as to a closed pipe, turns into exit status 1.
    return std::cout ? 0 : 1;
  } catch (const UsageError& error) {
    // The message is followed by a blank line and then the full usage text.
    std::cerr << "orvex-bridge: " << error.message << "\n\n" << kUsage;
    return kExitUsage;
  }
}
