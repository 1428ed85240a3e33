// The shell on a Linux desktop (X11): builds the ports over GTK, WebKitGTK,
// RandR and POSIX and runs the process entry every platform shares.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/app/process_entry.h"
#include "core/identity/identity.h"
#include "core/log/crash_log.h"
#include "core/threads/spawner.h"
#include "platform/gtk/development_copy.h"
#include "platform/gtk/gtk_window_shell.h"
#include "platform/gtk/linux_facilities.h"
#include "platform/gtk/randr_display_changes.h"
#include "platform/gtk/status_notifier_tray.h"
#include "platform/gtk/unix_single_instance.h"
#include "platform/gtk/unix_stop_signals.h"
#include "platform/gtk/x11_connection.h"
#include "platform/gtk/x11_desktop.h"
#include "platform/gtk/x11_screens.h"
#include "platform/gtk/xdg_autostart.h"
#include "platform/gtk/xdg_opener.h"
#include "platform/posix/idn2_idna.h"
#include "platform/posix/posix_copy_location.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_net.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_system.h"

#ifndef ORVEX_DATA_DIR
#define ORVEX_DATA_DIR "/usr/share/orvex"
#endif

int main(int argc, char** argv) {
  using namespace orvex;
  // The guards, the watchdog and the UI thread all talk to the X server.
  XInitThreads();
  // The desktop calls, the screens and the window handles are X11's.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "orvex: cannot open the X display (is DISPLAY set?)\n";
    return 1;
  }
  // The adapter's own X connection (and its error handler, chained after
  // GDK's) exists before any thread can ask for it.
  if (gtk::X11Connection::instance().display() == nullptr) {
    std::cerr << "orvex: cannot open a second connection to the X display\n";
    return 1;
  }
  std::vector<std::string> all(argv, argv + argc);
  std::vector<std::string> arguments(all.begin() + 1, all.end());
  char folder[PATH_MAX];
  const std::string working_folder = ::getcwd(folder, sizeof folder) != nullptr ? folder : "";

  posix::PosixEnv env;
  posix::XdgFolders folders(env, std::string(ORVEX_DATA_DIR));
  posix::SystemClock clock;
  posix::PosixFiles files;
  CrashLog log(folders, files, clock);
  posix::PosixThreadNames names;
  Spawner spawner(names);
  gtk::GtkWindowShell shell;
  shell.set_arguments(all);
  gtk::X11Screens screens;
  gtk::X11Desktop desktop;
  posix::PosixProcesses processes;
  posix::PosixNet net;
  gtk::XdgOpener opener(processes);
  gtk::StatusNotifierTray tray;
  gtk::XdgAutostart installed_entry(folders, files, std::string(identity::kIdentifier));
  gtk::UntouchedSignInEntry trial_entry;
  const auto executable = folders.executable();
  const auto tree = executable ? gtk::development_tree(*executable) : std::nullopt;
  if (tree) {
    std::cerr << "orvex: running from the build or source tree " << *tree
              << ": the sign-in entry is left alone (an installed copy registers it)\n";
  }
  SignInEntry& sign_in_entry = tree ? static_cast<SignInEntry&>(trial_entry) : installed_entry;
  posix::Idn2Idna idna;
  const gtk::RuntimeFolder runtime = gtk::runtime_folder();
  if (!runtime.path) log.log_line(tag::kInstance, runtime.refusal);
  gtk::UnixSingleInstance instance(runtime.path.value_or(""), std::string(identity::kIdentifier));
  shell.set_before_restart([&instance] { instance.release(); });
  gtk::UnixStopSignals stop_signals;

  ShellPlatform platform{env,
                         folders,
                         clock,
                         files,
                         shell,
                         screens,
                         desktop,
                         processes,
                         net,
                         opener,
                         tray,
                         sign_in_entry,
                         spawner,
                         log,
                         std::cerr,
                         &idna,
                         nullptr,
                         nullptr,
                         update::UpdateMode::kUnavailable};
  posix::PosixCopyLocation copy_location;
  platform.copy_location = &copy_location;
  // ORVEX_DISPLAY_EVENTS=off leaves the watchdog to its poll alone, so that a
  // benchmark can compare both in one run.
  gtk::RandrDisplayChanges display_changes;
  if (env.get("ORVEX_DISPLAY_EVENTS").value_or("") != "off") platform.display_changes = &display_changes;
  auto run = run_shell_process(platform, ProcessFacilities{instance, shell, &stop_signals},
                               LaunchRequest{arguments, working_folder});
  if (!run.app) return run.exit_code;
  if (shell.restart_pending()) {
    shell.start_again();
    std::_Exit(0);
  }
  // The destructors never run (below): the claim's files go here.
  instance.release_and_remove();
  // The shell's threads hold references into the application: end here.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(run.exit_code);
}
