#include "core/aux_windows/search_overlay.h"

#include "core/aux_windows/overlay_geometry.h"
#include "core/backend/port_holder_check.h"
#include "core/bridge/hand_off_limit.h"
#include "core/bridge/kiosk_navigation.h"
#include "core/gpu/window_arguments.h"
#include "core/identity/identity.h"
#include "core/url/command_argument.h"
#include "core/url/url.h"

namespace orvex {
namespace {

constexpr std::string_view kCommandScheme = "orvex-app";

}  // namespace

std::string overlay_address(std::uint16_t backend_port) {
  return "http://127.0.0.1:" + std::to_string(backend_port) + "/spotlight?frameless=1";
}

std::string overlay_reload_script(std::uint16_t backend_port) {
  std::string script = "if (!document.querySelector('.spotlight')) location.replace('";
  script += overlay_address(backend_port);
  script += "');";
  return script;
}

SearchOverlay::SearchOverlay(OverlayPorts ports) : ports_(ports) {}

WindowOptions SearchOverlay::window_options(LogicalPosition anchor) {
  WindowOptions options;
  options.label = std::string(kOverlayLabel);
  options.title = std::string(kOverlayTitle);
  options.content = overlay_address(backend_port_.load());
  options.inner_size = kOverlayCollapsedSize;
  options.position = anchor;
  options.resizable = false;
  options.decorations = false;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.visible = true;
  options.focused = true;
  options.background = kOverlayBackground;
  // The kiosk's page scripts are not the overlay's business.
  options.init_script.reset();
  options.browser_arguments = window_browser_arguments(ports_.render_gpu);
  options.on_navigation = [this](const NavigationRequest& request) { return decide_navigation(request.url); };
  // The search page reaches its own backend and nothing else on this machine.
  options.loopback_ports = std::vector<std::uint16_t>{backend_port_.load()};
  // The search page shows what it finds on the internet (its frames and
  // images are not held to the backend's origin).
  options.reputation_checking = true;
  options.on_focus_changed = [this](bool focused) {
    if (focus_handler_attached_.load()) on_focus_changed(focused);
  };
  return options;
}

void SearchOverlay::open() {
  // Nothing is shown or reloaded from another user's listener.
  if (ports_.holders != nullptr && !ports_.holders->not_held_by_another_user(backend_port_.load())) return;
  const LogicalPosition anchor = overlay_anchor(ports_.screens.primary());
  if (auto window = ports_.shell.find_window(std::string(kOverlayLabel))) {
    window->set_position(anchor);
    window->set_size(kOverlayCollapsedSize);
    window->evaluate_script(overlay_reload_script(backend_port_.load()));
    window->show();
    window->set_always_on_top(true);
    window->set_focus();
    return;
  }
  const WindowCreateResult built = ports_.shell.create_window(window_options(anchor));
  if (!built.window) {
    // Nobody waits for an answer, so the reason is left where a user can
    // find it, beside the crash log: a fixed name in a temporary folder that
    // other users share could be theirs already. The next open simply tries
    // again.
    if (const auto base = ports_.folders.log_base(); base && !base->empty()) {
      const std::string folder = join_path(*base, identity::kIdentifier);
      if (ports_.files.create_directories(folder)) {
        ports_.files.write_durably(join_path(folder, kOverlayErrorFileName), built.error);
      }
    }
    return;
  }
  focus_handler_attached_.store(true);
}

NavigationDecision SearchOverlay::leave_backend_origin(const std::string& url) {
  const NavigationPlan plan = plan_navigation(NavigationRequest{url}, BuiltinOrigin{}, 0, nullptr);
  if (plan.verdict == NavigationVerdict::kHandOff && ports_.opener != nullptr &&
      (ports_.hand_offs == nullptr || ports_.hand_offs->admit())) {
    ports_.opener->open(plan.hand_off);  // its failure is dropped
  }
  return NavigationDecision::kRefuse;
}

NavigationDecision SearchOverlay::decide_navigation(const std::string& url) {
  const auto parsed = parse_url(url);
  if (!parsed) return NavigationDecision::kRefuse;
  if (parsed->scheme() != kCommandScheme) {
    const std::uint16_t port = backend_port_.load();
    const bool backend_origin = parsed->scheme() == "http" && parsed->hostname() == "127.0.0.1" &&
                                parsed->port_number().value_or(std::uint16_t{80}) == port;
    if (!backend_origin) return leave_backend_origin(url);
    if (ports_.holders != nullptr && !ports_.holders->not_held_by_another_user(port))
      return NavigationDecision::kRefuse;
    return NavigationDecision::kAllow;
  }
  const std::string argument = command_argument(*parsed);
  if (argument == overlay_command::kCollapse) {
    resize_to_height(kOverlayCollapsedSize.height);
  } else if (argument == overlay_command::kExpand) {
    resize_to_height(kOverlayExpandedSize.height);
  } else if (argument == overlay_command::kClose) {
    close();
  }
  return NavigationDecision::kRefuse;
}

void SearchOverlay::resize_to_height(double height) {
  auto window = ports_.shell.find_window(std::string(kOverlayLabel));
  if (!window) return;
  const LogicalSize size = overlay_size_for_height(height);
  window->set_size(size);
  window->set_position(overlay_position(overlay_anchor(ports_.screens.primary()), size));
}

void SearchOverlay::close() {
  auto window = ports_.shell.find_window(std::string(kOverlayLabel));
  if (!window) return;
  window->hide();
  window->set_size(kOverlayCollapsedSize);
}

void SearchOverlay::on_focus_changed(bool focused) {
  if (!focused) close();
}

}  // namespace orvex
