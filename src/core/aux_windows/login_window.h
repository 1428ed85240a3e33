// The streaming-service login window: an ordinary window on the service's
// sign-in page that shares the kiosk's browser profile, watched until the
// service leaves its sign-in pages, then closed with the kiosk's player told
// to reload.
#pragma once

#include <string>
#include <string_view>

#include "core/aux_windows/sign_in_watcher.h"
#include "core/gpu/render_gpu.h"
#include "core/log/log_sink.h"
#include "core/ports/screens.h"
#include "core/ports/window_shell.h"
#include "core/threads/spawner.h"

namespace orvex {

class HandOffLimit;
class Idna;
class Opener;

inline constexpr std::string_view kLoginLabel = "twitch-login";
inline constexpr std::string_view kLoginTitle = "Twitch";
inline constexpr Rgba kLoginBackground{14, 14, 16, 255};

struct LoginWindowPorts {
  WindowShell& shell;
  Screens& screens;
  LogSink& log;
  Spawner& spawner;
  const RenderGpu& render_gpu;
  // Converts internationalised host names for the watcher; may be null.
  const Idna* idna = nullptr;
  // Sites outside the sign-in go to the system's browser (none when null),
  // within the limit when one is given.
  Opener* opener = nullptr;
  HandOffLimit* hand_offs = nullptr;
};

class LoginWindow {
 public:
  // `login_event_script` is evaluated in the kiosk when the sign-in completes
  // (it raises the page's sign-in event). The ports outlive the object, and
  // the object outlives its window's handlers and completion threads.
  LoginWindow(LoginWindowPorts ports, StreamingHosts hosts, std::string login_event_script);

  // Brings an open login window to the front, or builds one. Runs on a
  // thread of its own per page command.
  void open();

  // The options of a new login window (the watcher included).
  WindowOptions window_options();

  // The sign-in watcher (UI thread): refuses anything but https and
  // loopback hosts, lets the sign-in pages and the sign-in helpers' hosts
  // load, hands other sites to the system's browser, and starts the
  // completion on a new thread when the service goes anywhere else on its
  // own site.
  NavigationDecision watch_navigation(const std::string& url);

  // The window's answer to a page that wants another site.
  NavigationDecision hand_off(const std::string& url);

  // Logs the sign-in, tells the kiosk's page and closes the login window.
  void complete_sign_in();

 private:
  LoginWindowPorts ports_;
  StreamingHosts hosts_;
  std::string login_event_script_;
};

}  // namespace orvex
