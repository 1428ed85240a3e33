#!/usr/bin/env bash
# The Linux tray on a desktop that shows tray icons: Xvfb with one screen, a
# private session bus with a status-notifier watcher on it
# (status_notifier_watcher.py), and the shell's menu driven over
# com.canonical.dbusmenu the way a desktop's tray host drives it.
# (e2e.sh covers the desktop without a watcher: no tray, one line on
# standard error.)
#
#   tests/gtk/tray_e2e.sh BUILD_DIR   (BUILD_DIR holds `orvex`)
set -uo pipefail
build=$(cd "${1:?usage: tray_e2e.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -t orvex-tray-XXXXXX)
export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1 GDK_SCALE=1
mkdir -p "$HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
log="$XDG_STATE_HOME/com.lanterbrook.orvex/crash.log"
prefs="$XDG_CONFIG_HOME/com.lanterbrook.orvex/display.json"

pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [[ $status -ne 0 ]]; then
    echo "--- crash log"; cat "$log" 2>/dev/null || true
    echo "--- shell stderr"; tail -n 30 "$work/orvex.err" 2>/dev/null || true
    echo "--- watcher"; cat "$work/watcher.out" 2>/dev/null || true
    echo "--- work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
source "$here/check_helpers.sh"

# --- one 1920x1080 screen
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -noreset 5>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || exit 1
export DISPLAY=":$(head -n1 "$work/display")"

# --- a session bus with a status-notifier watcher on it
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
  read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$pid"; })"
pids+=("$bus_pid")
# Debian's own Python: python3-gi is installed for it.
/usr/bin/python3 "$here/status_notifier_watcher.py" >"$work/watcher.out" 2>&1 &
pids+=($!)
wait_for 10 grep -q '^ready' "$work/watcher.out" || exit 1

# --- the shell (no backend: the splash page waits, which is all the tray needs)
ORVEX_PORT=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})') \
  "$build/orvex" >"$work/orvex.out" 2>"$work/orvex.err" &
shell_pid=$!
pids+=("$shell_pid")
check "the tray item registers with the watcher" wait_for 30 grep -q '^item ' "$work/watcher.out"
read -r _ sender item < <(grep '^item ' "$work/watcher.out" | head -n1)
check "no tray failure line on standard error" bash -c "! grep -q 'failed to build tray icon' '$work/orvex.err'"

on_item() { gdbus call --session --dest "$sender" --object-path "$1" --method "$2" -- "${@:3}"; }
check "its title is \"Orvex\"" \
  bash -c "[[ \"\$(gdbus call --session --dest '$sender' --object-path '$item' --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Title)\" == \"(<'Orvex'>,)\" ]]"
menu=$(on_item "$item" org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu | grep -o "'/[^']*'" | tr -d "'")
layout() { on_item "$menu" com.canonical.dbusmenu.GetLayout 0 -1 '[]'; }
labels() { layout | grep -o "'label': <'[^']*'>" | sed "s/^'label': <'//; s/'>$//" | paste -sd '|'; }
# One screen: no "Show on"; Xvfb has no hybrid graphics: no GPU item.
check "the menu's items in order" bash -c "[[ \"\$($(declare -f on_item layout labels); sender='$sender' menu='$menu' labels)\" == \
'Show Orvex|Hide|Fullscreen|Automatic|On my phone / tablet|Keep mouse on its screen|Keep games focused|Open crash log|Restart|Exit' ]]"
item_id() { layout | grep -oE "<\(([0-9]+), \{[^}]*'label': <'$1'>" | head -n1 | grep -oE '[0-9]+' | head -n1; }
mark() { layout | grep -oE "\{[^}]*'label': <'$1'>[^}]*\}" | grep -oE "'toggle-state': <[0-9]+>" | grep -oE '[0-9]+'; }
click() { on_item "$menu" com.canonical.dbusmenu.Event "$(item_id "$1")" clicked '<int32 0>' 0 >/dev/null; }
saved() { grep -q "\"$1\": *$2" "$prefs" 2>/dev/null; }
marked() { [[ "$(mark "$1")" == "$2" ]]; }

guard="Keep mouse on its screen"
check "\"$guard\" starts checked" marked "$guard" 1
click "$guard"
check "one click turns it off: saved false" wait_for 5 saved cursor_guard false
check "... and the item shows no mark" wait_for 5 marked "$guard" 0
# Another part of the shell saves a setting meanwhile; the next click keeps it.
sed -i 's/"hide_on_rdp": *false/"hide_on_rdp": true/' "$prefs"
click "$guard"
check "a second click turns it on again: saved true" wait_for 5 saved cursor_guard true
check "... the item shows its mark" wait_for 5 marked "$guard" 1
check "... and the setting saved meanwhile is kept" saved hide_on_rdp true

# The shell ends before it answers the click.
click "Exit" 2>/dev/null
check "\"Exit\" ends the shell" wait_for 10 bash -c "! kill -0 $shell_pid 2>/dev/null"
wait "$shell_pid"
code=$?
check "... with exit code 0" test "$code" -eq 0
check "... after its \"exited clean shutdown\" line" wait_for 5 grep -qF "exited clean shutdown" "$log"

if ((failures > 0)); then
  echo "$failures tray check(s) failed"
  exit 1
fi
echo "all tray checks passed"
