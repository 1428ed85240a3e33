// orvex.exe: builds the Win32 ports and runs the shell's process.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/app/process_entry.h"
#include "core/autostart/registry_sign_in_entry.h"
#include "core/identity/identity.h"
#include "core/log/crash_log.h"
#include "core/log/fatal_error.h"
#include "core/threads/spawner.h"
#include "core/update/installer_hand_over.h"
#include "core/update/update_runner.h"
#include "core/update/updater.h"
#include "platform/win32/app/system_dll_search.h"
#include "platform/win32/app/webviews.h"
#include "platform/win32/win32_app_user_model_id.h"
#include "platform/win32/win32_copy_location.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_display_changes.h"
#include "platform/win32/win32_idna.h"
#include "platform/win32/win32_net.h"
#include "platform/win32/win32_opener.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_screens.h"
#include "platform/win32/win32_single_instance.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_tray.h"
#include "platform/win32/win32_window_shell.h"
#include "platform/win32/winhttp_http.h"

namespace {

using namespace orvex;

std::vector<std::string> arguments_of_this_process() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return arguments;
  // Without the program name.
  for (int i = 1; i < count; ++i) arguments.push_back(win32::narrow(list[i]));
  LocalFree(list);
  return arguments;
}

std::string working_folder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, folder.data());
  folder.resize(length < size ? length : 0);
  return win32::narrow(folder);
}

// Why the web views could not come up; UI thread only.
std::optional<std::string> webview_failure;

void tell_user(const std::string& reason) {
  const std::wstring text = win32::widen("Orvex cannot start: " + reason);
  MessageBoxW(nullptr, text.c_str(), L"Orvex", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

// The log first: a message box nobody dismisses must not keep the reason
// from the crash log.
void on_webview_failure(const std::string& reason, bool returned) {
  webview_failure = reason;
  // Set-up returns it: the run logs it and ends, and the box follows.
  if (returned) return;
  report_failure(Failure{std::string(kBuildFailedMessage) + ": " + reason, std::nullopt});
  tell_user(reason);
  std::fflush(nullptr);
  std::_Exit(kBuildFailedExitCode);
}

int run() {
  win32::install_unhandled_exception_filter();
  static win32::Win32Env env;
  static win32::Win32Folders folders(env);
  static win32::Win32Clock clock;
  static win32::Win32Files files;
  static win32::Win32ThreadNames thread_names;
  static CrashLog log(folders, files, clock);
  // Before any window (the tray's, the single-instance receiver's, the web
  // views'): the taskbar names a window when it first sees it, and WebView2
  // gives a window of a process without a name one of its own making.
  if (const auto refused = win32::set_process_app_user_model_id(identity::kAppUserModelId)) {
    log.log_line(tag::kTaskbar, *refused);
  }
  static Spawner spawner(thread_names);
  static win32::Win32Screens screens;
  static win32::Win32Desktop desktop;
  static win32::Win32Processes processes;
  static win32::Win32Net net;
  static win32::Win32Opener opener;
  static win32::Win32Tray tray;
  static win32::Win32Registry registry;
  static RegistrySignInEntry sign_in_entry(registry, folders);
  static const auto webviews = win32::make_webviews(env, folders, on_webview_failure, log);
  static win32::Win32WindowShell shell(*webviews);
  static win32::Win32SingleInstance single_instance{std::string(identity::kIdentifier)};
  static win32::Win32EventLoop loop(shell);
  static const win32::Win32Idna idna;
  static win32::WinHttpHttp http;
  const auto arguments = arguments_of_this_process();
  // The installer has been started when this runs; it replaces this copy,
  // so the process ends here, from whichever thread ran the update.
  static update::InstallerHandOver installer(
      files, folders, env, opener, log, arguments, [](int exit_code) { shell.end_process(exit_code); },
      update::kMaxDownloadBytes);
  shell.set_before_restart([] { single_instance.release(); });
  shell.set_shutdown_steps([] { tray.remove(); });

  ShellPlatform platform{env, folders, clock, files,         shell,   screens, desktop,  processes,
                         net, opener,  tray,  sign_in_entry, spawner, log,     std::cerr};
  platform.idna = &idna;
  platform.http = &http;
  platform.installer = &installer;
  platform.update_mode = update::UpdateMode::kSelfUpdate;
  static win32::Win32CopyLocation copy_location;
  platform.copy_location = &copy_location;
  // ORVEX_DISPLAY_EVENTS=off leaves the watchdog to its poll alone, so that a
  // benchmark can compare both in one run.
  static win32::Win32DisplayChanges display_changes;
  shell.set_display_change_hook([] { display_changes.changed(); });
  if (env.get("ORVEX_DISPLAY_EVENTS").value_or("") != "off") platform.display_changes = &display_changes;
  ProcessRun process = run_shell_process(platform, ProcessFacilities{single_instance, loop},
                                         LaunchRequest{arguments, working_folder()});
  int code = process.exit_code;
  if (webview_failure) tell_user(*webview_failure);
  if (code == win32::kRestartExitCode && shell.restart_requested()) {
    code = shell.start_replacement() ? 0 : 1;
  }
  shell.run_shutdown_steps();
  // The application's threads still hold references into it: end here
  // without running any destructor.
  (void)process.app.release();
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  win32::search_system_dlls_in_system32_only();
  const int code = run();
  std::fflush(nullptr);
  std::_Exit(code);
}
