// The application-wide page-load hook. A backend page ("127.0.0.1" or
// "localhost") loading in any of the shell's webviews starts the update check
// (once per process), sends the display notice (every time) and starts the
// legacy dashboard-update rescue (once per process, 8 s later on its own
// thread). A backend page that failed to load in the kiosk (the backend
// restarting, as its own update does) sends the kiosk back to the splash,
// which waits for the backend and hands over again; a failure spends none of
// the once-only work.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace orvex {

class Clock;
class Idna;
class Spawner;
class WindowShell;
struct ShellState;

inline constexpr std::chrono::seconds kLegacyRescueDelay{8};

class PageLoadHook {
 public:
  struct Actions {
    // Hands the start-up update check to the background runtime and returns.
    std::function<void()> start_update_check;
    // Sends the display notice to the kiosk.
    std::function<void()> send_display_notice;
    // The kiosk's dashboard did not load (its URL): show the splash.
    std::function<void(const std::string& url)> back_to_splash;
  };

  // Every reference must outlive the rescue thread (the shell's live for the
  // process).
  PageLoadHook(ShellState& state, WindowShell& shell, Spawner& spawner, Clock& clock, Actions actions,
               std::string shell_version, const Idna* idna);

  // For the "started" and the "finished" notification of every page load, on
  // the UI thread; never blocks.
  void on_page_load(std::string_view url);
  // For a "failed" notification (the window's label and the URL asked for),
  // on the UI thread; never blocks.
  void on_page_failed(std::string_view label, std::string_view url);

 private:
  ShellState& state_;
  WindowShell& shell_;
  Spawner& spawner_;
  Clock& clock_;
  Actions actions_;
  std::string shell_version_;
  const Idna* idna_;
};

// Whether a page comes from the backend: its host is exactly "127.0.0.1" or
// "localhost" as the URL parser reports it.
bool is_backend_page(std::string_view url, const Idna* idna);

}  // namespace orvex
