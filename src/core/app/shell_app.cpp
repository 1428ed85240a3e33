#include "core/app/shell_app.h"

#include <chrono>
#include <ostream>

#include "core/app/launch.h"
#include "core/autostart/sign_in_sync.h"
#include "core/backend/backend_access.h"
#include "core/bridge/kiosk_evaluation.h"
#include "core/bridge/kiosk_init_script.h"
#include "core/bridge/page_callbacks.h"
#include "core/gpu/window_arguments.h"
#include "core/guards/guard_threads.h"
#include "core/identity/identity.h"
#include "core/placement/initial_target.h"
#include "core/screens/display_entries.h"
#include "core/screens/screens_snapshot.h"
#include "core/tray/tray_setup.h"
#include "core/update/updater.h"

namespace orvex {
namespace {

constexpr Rgba kKioskBackground{6, 8, 10, 255};
constexpr LogicalSize kKioskMinimumSize{640, 240};
constexpr char kSplashPage[] = "/index.html";
constexpr FileTime kSignInLogInterval = 60 * kFileTimeUnitsPerSecond;

}  // namespace

ShellApp::ShellApp(ShellPlatform platform, std::vector<std::string> arguments)
    : platform_(platform),
      arguments_(std::move(arguments)),
      sign_in_log_(platform.log, platform.clock, kSignInLogInterval),
      prefs_(platform.folders, platform.files),
      placement_(PlacementPorts{platform.shell, platform.screens, prefs_, live_, state_, platform.log,
                                last_message_},
                 PlacementHooks{[this] { sync_sign_in_entry(); },
                                [this](const nlohmann::json& payload) { deliver_display_notice(payload); },
                                [this] { return render_gpu_.flag(); }, [this] { home_bubble_.leave(); }}),
      placement_operations_(placement_),
      home_bubble_(state_, platform.shell, platform.desktop, placement_operations_),
      cursor_guard_(state_, platform.desktop, prefs_),
      focus_guard_(state_, platform.desktop, platform.shell, prefs_, platform.log),
      remote_desktop_(state_, prefs_, platform.desktop, platform.shell),
      edge_swipe_(prefs_, platform.processes, platform.env),
      bootstrap_(platform.folders, platform.files, platform.env, platform.processes, platform.shell),
      port_holders_(platform.net, platform.log),
      nudge_(platform.processes, platform.net, port_holders_, platform.clock, platform.shell, platform.env),
      search_overlay_(OverlayPorts{platform.shell, platform.screens, platform.folders, platform.files,
                                   render_gpu_, &platform.opener, &hand_offs_, &port_holders_}),
      login_window_(LoginWindowPorts{platform.shell, platform.screens, platform.log, platform.spawner,
                                     render_gpu_, platform.idna, &platform.opener, &hand_offs_},
                    built_in_streaming_hosts(), login_event_script()),
      updates_(platform.update_mode, platform.spawner, platform.log, platform.http,
               update::UpdateRunnerHooks{[this](Http& http) { return build_updater(http); },
                                         [this](const nlohmann::json& record) {
                                           evaluate_in_kiosk(platform_.shell, update_event_script(record));
                                         },
                                         [this](const std::string& version) {
                                           evaluate_in_kiosk(platform_.shell, update_prompt_script(version));
                                         },
                                         // The runner writes its own "exited" line first.
                                         [this] { platform_.shell.restart(); }}),
      commands_(state_, platform.shell, platform.log, prefs_, placement_operations_, home_bubble_,
                KioskCommands::Operations{
                    [this] { search_overlay_.open(); },
                    [this] { login_window_.open(); },
                    [this](bool on) { edge_swipe_.home_gesture_switch(on); },
                    [this] { bootstrap_.enable_command(); },
                    [this] { bootstrap_.run_command(); },
                    [this] { focus_guard_.start_typing(); },
                    [this] { focus_guard_.end_typing(); },
                    [this](bool running) { focus_guard_.game_state(running); },
                    [this] { updates_.start_install_run(); },
                    [this] { cursor_guard_.restore_pointer(); },
                }),
      hand_offs_(platform.clock, platform.log),
      command_threads_(platform.spawner, platform.log, platform.clock),
      navigation_(commands_, command_threads_, platform.opener, platform.shell.builtin_origin(),
                  state_.backend_port, platform.idna),
      page_load_hook_(state_, platform.shell, platform.spawner, platform.clock,
                      PageLoadHook::Actions{// The hook has already taken the once-per-process flag.
                                            [this] { updates_.start_startup_offer(); },
                                            [this] { placement_.send_display_notice(); },
                                            [this](const std::string& url) { back_to_splash(url); }},
                      std::string(identity::kVersion), platform.idna) {
  navigation_.limit_hand_offs(hand_offs_);
  navigation_.guard_loopback_ports(port_holders_, [this](std::uint16_t port) {
    evaluate_in_kiosk(platform_.shell, port_held_script(port));
  });
  // The application-wide page-load hook is registered before any window exists.
  platform_.shell.set_page_load_handler(
      [this](const std::string& label, const std::string& url, PageLoadEvent event) {
        if (event == PageLoadEvent::kFailed) {
          page_load_hook_.on_page_failed(label, url);
          return;
        }
        page_load_hook_.on_page_load(url);
        // The hand-over, once per process: the line that tells a blank kiosk
        // (no such line) from a dashboard that loaded and then went wrong.
        if (label == "main" && event == PageLoadEvent::kFinished && !dashboard_logged_ &&
            is_backend_page(url, platform_.idna)) {
          dashboard_logged_ = true;
          platform_.log.log_line(tag::kDashboard, "loaded " + url);
        }
      });
  platform_.shell.set_engine_update_handler([this] { engine_updated(); });
}

ShellApp::~ShellApp() {
  platform_.shell.set_page_load_handler(nullptr);
  platform_.shell.set_engine_update_handler(nullptr);
}

void ShellApp::engine_updated() {
  if (!engine_update_.reported()) return;
  platform_.log.log_line(tag::kWebView,
                         "a newer web engine is installed; the shell restarts once the kiosk is out of use");
  platform_.spawner.spawn_or_fail("engine-update", [this] {
    for (;;) {
      platform_.clock.sleep_for(
          std::chrono::seconds(EngineUpdateRestart::kLookEvery / kFileTimeUnitsPerSecond));
      if (engine_update_.due(platform_.clock.now(), kiosk_in_use())) break;
    }
    restart("restarting for a newer web engine");
  });
}

bool ShellApp::kiosk_in_use() {
  if (state_.typing.load() || state_.game_in_front.load()) return true;
  const NativeHandle kiosk = state_.kiosk_handle.load();
  return kiosk != 0 && platform_.desktop.foreground_window() == kiosk;
}

std::optional<std::string> ShellApp::setup() {
  auto& shell = platform_.shell;
  // 1. Backend port.
  const std::uint16_t port = backend_port_from(platform_.env.get("ORVEX_PORT"));
  state_.backend_port.store(port);
  search_overlay_.use_backend_port(port);
  // 2. Display preferences, published as the live choice.
  const DisplayPrefs prefs = prefs_.load();
  live_.publish(prefs);
  // Steps 3 to 7 see one answer per question about the screens.
  ScreensSnapshot screens(platform_.screens);
  // 3. Render GPU, once per process, from the start-up screen.
  const InitialTarget gpu_target = initial_target(live_.get(), screens);
  state_.gpu_pin_at_start.store(prefs.gpu_pin);
  render_gpu_.compute(
      prefs.gpu_pin, [&screens] { return screens.adapters(); },
      [&] { return gpu_target.screen ? gpu_target.screen->name : std::nullopt; });
  // 4. A sign-in start?
  const bool at_login = is_sign_in_start(arguments_);
  if (!at_login && prefs.placement == PlacementMode::kPhone) state_.shown_by_hand.store(true);
  // 5. Visible at creation unless a phone-mode kiosk starts at sign-in.
  const bool visible = !(prefs.placement == PlacementMode::kPhone && at_login);
  // 6. The page scripts.
  KioskScriptInputs script;
  script.shell_version = std::string(identity::kVersion);
  if (auto flag = render_gpu_.flag()) script.gpu_flag = std::string(*flag);
  script.placement = prefs.placement;
  script.port = port;
  script.setup_available = bootstrap_.setup_available();
  script.displays = entries_json(display_entries(screens.list().value_or(ScreenList{}), screens.primary()));
  script.builtin_host = shell.builtin_origin().host;
  script.self_update = updates_.self_update_available();
  // 7. The size rule.
  const InitialTarget target = initial_target(live_.get(), screens);
  // 8. The kiosk window.
  WindowOptions options;
  options.label = "main";
  options.title = std::string(identity::kProductName);
  options.content = BuiltinPage{kSplashPage};
  options.inner_size = initial_inner_size(target);
  options.min_inner_size = kKioskMinimumSize;
  options.fullscreen = target.fill;
  options.resizable = true;
  options.decorations = false;
  options.always_on_top = false;
  options.skip_taskbar = true;
  options.visible = visible;
  options.focused = visible;
  options.background = kKioskBackground;
  options.init_script = kiosk_init_script(script);
  options.on_navigation = [this](const NavigationRequest& request) { return navigation_.decide(request); };
  options.on_focus_changed = [this](bool focused) {
    if (focused) focus_guard_.hand_back_focus();
  };
  options.browser_arguments = window_browser_arguments(render_gpu_);
  options.may_reach_loopback = [builtin = shell.builtin_origin(), port](const std::string& url) {
    return may_reach_backend(url, builtin, port);
  };
  // The kiosk shows only the built-in pages and the backend's on this
  // machine (any other address goes to the system browser, with the user's
  // own protection): a reputation lookup would protect nothing here and
  // would send the dashboard's addresses out. Where the service is shared,
  // it runs anyway while the sign-in window or the overlay is open.
  options.reputation_checking = false;
  const WindowCreateResult created = shell.create_window(options);
  if (!created.window) return created.error;
  // 9. First placement, 10. the start summary.
  placement_.place_kiosk();
  placement_.log_start_summary(at_login);
  // 11. Remote-desktop hiding.
  remote_desktop_.hide_at_startup();
  // 12. The display watchdog.
  watchdog_ = std::make_unique<DisplayWatchdog>(placement_, platform_.desktop, platform_.clock.now());
  if (platform_.display_changes != nullptr) watchdog_->listen(*platform_.display_changes);
  watchdog_->start(platform_.spawner, platform_.clock);
  // 13, 14. The guards (each re-reads its switch and needs the native handle).
  const GuardStartContext guards{state_, prefs_, shell, platform_.spawner, platform_.log, platform_.clock};
  start_cursor_guard(cursor_guard_, guards);
  start_focus_guard(focus_guard_, guards);
  // 15. The tray; a failure is reported on the error stream and set-up goes on.
  tray_handler_ =
      start_tray(platform_.tray, platform_.screens,
                 TrayContext{state_, prefs_, shell, platform_.opener, platform_.log, platform_.log, *this},
                 platform_.errors);
  // 16. The backend presence nudge, on an unnamed thread of its own.
  platform_.spawner.spawn_or_fail("", [this, port] { nudge_.run(port); });
  // 17. The sign-in entry.
  sync_sign_in_entry();
  // 18. The edge-swipe policy.
  edge_swipe_.apply_policy_at_startup();
  return std::nullopt;
}

void ShellApp::on_second_instance(const std::vector<std::string>& arguments, const std::string&) {
  if (is_sign_in_start(arguments)) return;
  auto kiosk = platform_.shell.find_window("main");
  if (!kiosk) return;
  const auto bring_forward = [&] {
    kiosk->show();
    state_.guards_bell.ring();
    kiosk->unminimize();
    kiosk->set_focus();
  };
  if (state_.collapsed_to_bubble.load()) {
    bring_forward();
    return;
  }
  if (kiosk->is_visible() == true) {
    const PlacementTarget target = placement_.compute_target(live_.get());
    if (!target.is_hidden() &&
        kiosk->outer_position() == PhysicalPosition{target.screen.x, target.screen.y}) {
      bring_forward();
      return;
    }
  }
  placement_.show_by_hand();
}

void ShellApp::back_to_splash(const std::string& url) {
  auto kiosk = platform_.shell.find_window(std::string(kKioskLabel));
  if (!kiosk) return;
  platform_.log.log_line(tag::kNavigation, "the dashboard did not load (" + url + "); back to the splash");
  kiosk->load_builtin_page(kSplashPage);
}

void ShellApp::on_exit_event() {
  platform_.log.log_line(tag::kExited, quit_reason_.value_or("clean shutdown"));
}

void ShellApp::restart(const std::string& reason) {
  platform_.log.log_line(tag::kExited, reason);
  platform_.shell.restart();
}

void ShellApp::quit() {
  platform_.shell.exit(0);
}

void ShellApp::quit(const std::string& reason) {
  // The first request names the end; later ones find the loop already ending.
  if (!quit_reason_) quit_reason_ = reason;
  platform_.shell.exit(0);
}

void ShellApp::show_by_hand() {
  placement_.show_by_hand();
}

void ShellApp::set_placement_mode(PlacementMode mode, bool now) {
  placement_.set_placement_mode(mode, now);
}

void ShellApp::set_full_screen(bool value) {
  placement_.set_fullscreen(value);
}

void ShellApp::choose_screen(const std::string& key) {
  placement_.choose_screen(key);
}

void ShellApp::set_cursor_guard(bool on) {
  cursor_guard_.switch_from_tray(on);
}

void ShellApp::set_focus_guard(bool on) {
  focus_guard_.switch_from_tray(on);
}

void ShellApp::sync_sign_in_entry() {
  orvex::sync_sign_in_entry(prefs_, platform_.sign_in_entry, platform_.folders, sign_in_log_,
                            platform_.copy_location);
}

void ShellApp::deliver_display_notice(const nlohmann::json& payload) {
  evaluate_in_kiosk(platform_.shell, display_script(payload));
}

update::Updater::Built ShellApp::build_updater(Http& http) {
  if (platform_.installer == nullptr) return {nullptr, update::kUpdatesUnavailableMessage};
  return update::Updater::build(update::shell_updater_config(), http, *platform_.installer);
}

}  // namespace orvex
