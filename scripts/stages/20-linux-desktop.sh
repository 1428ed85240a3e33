#!/usr/bin/env bash
# The real shell on a Linux desktop: builds `orvex` (GTK 3 + WebKitGTK 4.1),
# runs the adapter's own tests under Xvfb and the end-to-end run under Xorg's
# dummy driver with two monitors and the reference backend. About 4 minutes
# on 2 cores when the debug build exists (it does after the debug stage).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${ORVEX_JOBS:-2}
started=$SECONDS
cmake --preset debug >/dev/null
if ! grep -q 'ORVEX_GTK_FOUND:INTERNAL=1' build/debug/CMakeCache.txt; then
  echo "linux-desktop: GTK 3 / WebKitGTK 4.1 missing (tools/deps/gtk.apt not installed)" >&2
  exit 1
fi
timeout 900 cmake --build --preset debug -j "$jobs" --target orvex test_gtk_adapter test_webview_contract_gtk orvex-bare-webview
echo "linux-desktop: built in $((SECONDS - started)) s"

# Adapter tests that need a display (the others ran with CTest already).
timeout 180 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/debug/tests/gtk/test_gtk_adapter
echo "linux-desktop: adapter tests done at $((SECONDS - started)) s"

# The web view contract on WebKitGTK (the Windows web views run it under Wine).
timeout 240 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/debug/tests/webview_contract/test_webview_contract_gtk
echo "linux-desktop: web view contract done at $((SECONDS - started)) s"

timeout 420 tests/gtk/e2e.sh build/debug
echo "linux-desktop: end-to-end run done at $((SECONDS - started)) s"

# Placement and unplugging as a user's session starts the shell: without a
# window manager and under openbox.
for wm in none openbox; do timeout 150 tests/gtk/wm_e2e.sh build/debug "$wm"; done
echo "linux-desktop: window-manager checks done at $((SECONDS - started)) s"

# The tray on a desktop that shows tray icons (a status-notifier watcher).
timeout 120 tests/gtk/tray_e2e.sh build/debug
echo "linux-desktop: tray check done at $((SECONDS - started)) s"

# The Debian package of this build: installed with dpkg, started, removed.
timeout 300 tests/gtk/deb_e2e.sh build/debug
echo "linux-desktop: package check done at $((SECONDS - started)) s"

# The benchmark as a smoke run: the shell against a bare web view, short
# windows (the figures in docs/performance.md come from longer ones).
timeout 240 tests/gtk/bench.sh build/debug --seconds 5 --rounds 1 --split-rounds 1 --rest-seconds 3 ||
  echo "linux-desktop: benchmark did not complete (not a failure)"
echo "linux-desktop: finished in $((SECONDS - started)) s"
