#include "core/aux_windows/login_window.h"

#include <utility>

#include "core/aux_windows/login_geometry.h"
#include "core/bridge/hand_off_limit.h"
#include "core/gpu/window_arguments.h"
#include "core/ports/opener.h"
#include "core/url/percent_encoding.h"
#include "core/url/url.h"

namespace orvex {
namespace {

constexpr std::string_view kKioskLabel = "main";

}  // namespace

LoginWindow::LoginWindow(LoginWindowPorts ports, StreamingHosts hosts, std::string login_event_script)
    : ports_(ports), hosts_(std::move(hosts)), login_event_script_(std::move(login_event_script)) {}

WindowOptions LoginWindow::window_options() {
  const LoginGeometry geometry = login_geometry(ports_.screens.primary());
  WindowOptions options;
  options.label = std::string(kLoginLabel);
  options.title = std::string(kLoginTitle);
  options.content = sign_in_address(hosts_);
  options.inner_size = geometry.size;
  options.position = geometry.position;
  options.resizable = true;
  options.decorations = true;
  options.always_on_top = true;
  options.skip_taskbar = false;
  options.visible = true;
  options.focused = true;
  options.background = kLoginBackground;
  options.init_script.reset();
  options.browser_arguments = window_browser_arguments(ports_.render_gpu);
  options.on_navigation = [this](const NavigationRequest& request) { return watch_navigation(request.url); };
  // Sign-in pages have no business with the services on this machine.
  options.loopback_ports = std::vector<std::uint16_t>{};
  // It shows the internet.
  options.reputation_checking = true;
  return options;
}

void LoginWindow::open() {
  if (auto window = ports_.shell.find_window(std::string(kLoginLabel))) {
    window->show();
    window->set_focus();
    return;
  }
  WindowOptions options = window_options();
  const LogicalPosition position = *options.position;
  const WindowCreateResult built = ports_.shell.create_window(options);
  if (!built.window) {
    ports_.log.log_line(tag::kTwitchLogin, "window failed: " + built.error);
    return;
  }
  // Some window managers place a new window themselves; put it back.
  built.window->set_position(position);
}

NavigationDecision LoginWindow::watch_navigation(const std::string& url) {
  switch (judge_sign_in_navigation(url, hosts_, ports_.idna)) {
    case SignInStep::kAllow:
      return NavigationDecision::kAllow;
    case SignInStep::kRefuse:
      return NavigationDecision::kRefuse;
    case SignInStep::kHandOff:
      return hand_off(url);
    case SignInStep::kComplete:
      // Closing the window from inside its own navigation handler is not
      // safe on every webview, so the rest happens on a thread of its own.
      ports_.spawner.spawn_or_fail("", [this] { complete_sign_in(); });
      return NavigationDecision::kRefuse;
  }
  return NavigationDecision::kRefuse;
}

NavigationDecision LoginWindow::hand_off(const std::string& url) {
  const auto parsed = parse_url(url, nullptr, ports_.idna);
  if (parsed && ports_.opener != nullptr && (ports_.hand_offs == nullptr || ports_.hand_offs->admit())) {
    // As the kiosk does: nothing that could close the handler's quotes.
    ports_.opener->open(escape_outside_url_code_points(parsed->href()));  // its failure is dropped
  }
  return NavigationDecision::kRefuse;
}

void LoginWindow::complete_sign_in() {
  ports_.log.log_line(tag::kTwitchLogin, "signed in, player reloads");
  if (auto kiosk = ports_.shell.find_window(std::string(kKioskLabel)))
    kiosk->evaluate_script(login_event_script_);
  if (auto window = ports_.shell.find_window(std::string(kLoginLabel))) window->close();
}

}  // namespace orvex
