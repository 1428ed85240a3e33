#!/usr/bin/env bash
# A smoke run of the product as a user gets it: installs an installer
# silently into a fresh folder, reads the taskbar name of its Start-menu
# shortcut, starts the installed orvex.exe with the reference backend
# running, reads the crash log for the launch, the placement and the
# hand-over to the dashboard, ends the shell and uninstalls. What it saw goes into the results folder: the crash log's lines
# of this run, the whole crash log, the installer's log and a summary.
#
# On Windows (Git Bash) it runs the programs itself; elsewhere through Wine,
# in the caller's WINEPREFIX and DISPLAY. Wine has no WebView2 Runtime: there
# the run ends where the shell stops for it, which it says, and that stop is
# what is checked (its message and its exit code).
#
# Usage: tools/win32/smoke-installed.sh <installer.exe> <orvex-wine-probe.exe> <results folder>
set -euo pipefail

installer=$(realpath "${1:?usage: $0 <installer.exe> <orvex-wine-probe.exe> <results folder>}")
probe_exe=$(realpath "${2:?usage: $0 <installer.exe> <orvex-wine-probe.exe> <results folder>}")
results=$(realpath -m "${3:?usage: $0 <installer.exe> <orvex-wine-probe.exe> <results folder>}")
repository=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$results"

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    under_wine=0
    # Switches such as /S are the programs' own, not paths to translate.
    export MSYS2_ARG_CONV_EXCL='*' MSYS_NO_PATHCONV=1
    runner=()
    to_windows() { cygpath -w "$1"; }
    to_unix() { cygpath -u "$1"; }
    ;;
  *)
    under_wine=1
    runner=(wine)
    to_windows() { winepath -w "$1" 2>/dev/null; }
    to_unix() { winepath -u "$1" 2>/dev/null; }
    ;;
esac

# Runs a Windows program. (`timeout` and variable assignments take
# "${runner[@]}" itself: neither reaches into a shell function.)
win() { "${runner[@]}" "$@"; }

failures=0
backend_pid=""
shell_pid=""
work=$(mktemp -d)
cleanup() {
  if [ -n "$shell_pid" ] && kill -0 "$shell_pid" 2>/dev/null; then win "$probe_exe" end-shell >/dev/null 2>&1 || true; fi
  if [ -n "$backend_pid" ]; then kill "$backend_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "smoke: $*" | tee -a "$results/summary.txt"; }
fail() {
  echo "smoke: FAILED: $*" | tee -a "$results/summary.txt" >&2
  failures=$((failures + 1))
}
finish() {
  cp "$log" "$results/crash.log" 2>/dev/null || true
  this_run >"$results/crash-log-this-run.txt" || true
  if ((failures)); then
    echo "--- the crash log's lines of this run" >&2
    cat "$results/crash-log-this-run.txt" >&2
    step "$failures check(s) failed"
    exit 1
  fi
  step "all checks passed"
  exit 0
}
# Waits up to <seconds> for a command to succeed.
wait_until() {  # <seconds> <command...>
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 5))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  return 1
}

: >"$results/summary.txt"
appdata=$(to_unix "$(win cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
log="$appdata/com.lanterbrook.orvex/crash.log"
# Only what this run appends counts.
log_lines_before=$(wc -l 2>/dev/null <"$log" || echo 0)
this_run() { tail -n "+$((log_lines_before + 1))" "$log" 2>/dev/null; }
logged() { this_run | grep -qE "$1"; }

# --- install -------------------------------------------------------------------
install_dir="$work/Orvex"
install_dir_win=$(to_windows "$install_dir")
# The installer takes the rest of its command line after /D= as the folder,
# unquoted: a folder with a space would not arrive whole.
[[ $install_dir_win != *" "* ]] || { fail "the install folder $install_dir_win has a space"; finish; }
step "installing $(basename "$installer") silently into $install_dir_win"
code=0
timeout 180 "${runner[@]}" "$installer" /S "/D=$install_dir_win" >/dev/null 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "the silent install exits 0 (got $code)"
cp "$install_dir/install.log" "$results/install.log" 2>/dev/null || true
if [ ! -f "$install_dir/orvex.exe" ]; then
  fail "the install puts orvex.exe into $install_dir_win"
  finish
fi

# The Start-menu shortcut carries the taskbar name orvex.exe claims
# (identity.h's kAppUserModelId), or the taskbar shows the running shell apart
# from it. Wine's link object keeps no such property (E_NOTIMPL): only
# Windows can show it.
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Orvex.lnk"
shortcut_answer=$(win "$probe_exe" shortcut "$(to_windows "$shortcut")" 2>&1 | tr -d '\r' || true)
if grep -qx 'app-id Lanterbrook\.Orvex' <<<"$shortcut_answer"; then
  step "the Start-menu shortcut carries the taskbar name Lanterbrook.Orvex"
elif ((under_wine)) && grep -qx 'app-id unreadable HRESULT 0x80004001' <<<"$shortcut_answer"; then
  step "the Start-menu shortcut's taskbar name is not readable under Wine; the rest needs Windows"
else
  fail "the Start-menu shortcut carries the taskbar name Lanterbrook.Orvex (got: $shortcut_answer)"
fi

# --- the reference backend -------------------------------------------------------
node "$repository/tools/dev-backend/main.mjs" --port 0 >"$work/backend.out" 2>&1 &
backend_pid=$!
backend_port() { sed -n 's|^dev-backend: backend http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/backend.out"; }
wait_until 20 test -n "$(backend_port)" || true
port=$(backend_port)
if [ -z "$port" ]; then
  cat "$work/backend.out" >&2
  fail "the reference backend starts"
  finish
fi
step "the reference backend listens on 127.0.0.1:$port"

# --- the installed shell -----------------------------------------------------------
step "starting the installed orvex.exe"
ORVEX_PORT=$port "${runner[@]}" "$install_dir/orvex.exe" >"$work/orvex.out" 2>&1 &
shell_pid=$!
shell_ended() { ! kill -0 "$shell_pid" 2>/dev/null; }
cannot_start_dialog() {
  win "$probe_exe" dialogs 2>/dev/null | tr -d '\r' | grep -q '^dialog Orvex: Orvex cannot start: '
}
wait_until 30 logged ' launched windows $' || fail "the crash log has the launched line"
# Then either the placement, or the reason the web view could not come up.
wait_until 60 logged ' (display started by hand; .*; placed: |PANIC )' ||
  fail "the crash log has the placement or a PANIC line"
missing_runtime=' PANIC in thread `main`: error while building the Orvex native app: no WebView2 Runtime was found'
if logged ' PANIC '; then
  if ((under_wine)) && logged "$missing_runtime"; then
    step "stopped where expected under Wine: it has no WebView2 Runtime. The rest needs Windows."
    this_run | grep ' PANIC ' | sed 's/^/smoke:   /'
  else
    fail "the shell stopped: $(this_run | grep ' PANIC ' | head -1)"
  fi
  # The reason is also in a message box, which waits for someone to close it.
  wait_until 20 cannot_start_dialog || fail "a message box says why the shell cannot start"
  win "$probe_exe" dismiss Orvex >/dev/null 2>&1 || true
  if wait_until 20 shell_ended; then
    code=0
    wait "$shell_pid" || code=$?
    [ "$code" -ne 0 ] || fail "the shell that cannot start exits non-zero (got 0)"
  else
    fail "the shell ends once its message is closed"
  fi
  shell_pid=""
else
  step "placed: $(this_run | grep -o 'placed: .*' | head -1 | cut -c9-)"
  if wait_until 60 logged " dashboard loaded http://127\\.0\\.0\\.1:$port/\$"; then
    step "handed over to the dashboard at http://127.0.0.1:$port/"
  else
    fail "the crash log has the hand-over to the dashboard at http://127.0.0.1:$port/"
  fi
  step "closing the shell"
  win "$probe_exe" close-shell >/dev/null 2>&1 || fail "the shell shows a window to close"
  if wait_until 30 shell_ended; then
    code=0
    wait "$shell_pid" || code=$?
    [ "$code" -eq 0 ] || fail "the shell ends with 0 when its window is closed (got $code)"
    logged ' exited clean shutdown$' || fail "the crash log has the clean-shutdown line"
  else
    fail "the shell ends when its window is closed"
    win "$probe_exe" end-shell >/dev/null 2>&1 || true
  fi
  shell_pid=""
fi

# --- uninstall -------------------------------------------------------------------------
step "uninstalling"
timeout 60 "${runner[@]}" "$install_dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller starts"
# The uninstaller runs on from a copy of itself; the folder goes last.
wait_until 60 test ! -e "$install_dir" || fail "the uninstall removes $install_dir_win (left: $(ls -A "$install_dir" 2>/dev/null))"
finish
