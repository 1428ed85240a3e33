#include "core/aux_windows/search_overlay.h"

#include "core/aux_windows/overlay_geometry.h"
#include "core/gpu/window_arguments.h"
#include "core/identity/identity.h"
#include "core/url/command_argument.h"
#include "core/url/url.h"

namespace orvex {
namespace {

constexpr std::string_view kCommandScheme = "orvex-app";

}  // namespace

std::string overlay_reload_script() {
  std::string script = "if (!document.querySelector('.spotlight')) location.replace('";
  script += kOverlayAddress;
  script += "');";
  return script;
}

SearchOverlay::SearchOverlay(OverlayPorts ports) : ports_(ports) {}

WindowOptions SearchOverlay::window_options(LogicalPosition anchor) {
  WindowOptions options;
  options.label = std::string(kOverlayLabel);
  options.title = std::string(kOverlayTitle);
  options.content = std::string(kOverlayAddress);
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
  options.on_navigation = [this](const std::string& url) { return decide_navigation(url); };
  options.on_focus_changed = [this](bool focused) {
    if (focus_handler_attached_.load()) on_focus_changed(focused);
  };
  return options;
}

void SearchOverlay::open() {
  const LogicalPosition anchor = overlay_anchor(ports_.screens.primary());
  if (auto window = ports_.shell.find_window(std::string(kOverlayLabel))) {
    window->set_position(anchor);
    window->set_size(kOverlayCollapsedSize);
    window->evaluate_script(overlay_reload_script());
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

NavigationDecision SearchOverlay::decide_navigation(const std::string& url) {
  const auto parsed = parse_url(url);
  if (!parsed || parsed->scheme() != kCommandScheme) return NavigationDecision::kAllow;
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
