#!/usr/bin/env bash
# Where the kiosk goes under a window manager and without one: the Xorg
# dummy set-up of e2e.sh (a 1920x1080 primary, a 2560x720 screen to its
# right) started as a user's session would be, without asking the X server
# for its monitors first. Checks the start in Automatic mode, the Edge
# unplugged and back, and a start in Screen mode with its screen switched off
# and on. Every wait polls the X server's view of the window, with a bound.
#
#   tests/gtk/wm_e2e.sh BUILD_DIR none|openbox
set -euo pipefail
build=$(cd "${1:?usage: wm_e2e.sh BUILD_DIR none|openbox}" && pwd)
wm=${2:?usage: wm_e2e.sh BUILD_DIR none|openbox}
root=$(cd "$(dirname "$0")/../.." && pwd)
orvex="$build/orvex"
work=$(mktemp -d -t orvex-wm-XXXXXX)
export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1 GDK_SCALE=1
mkdir -p "$HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME/com.lanterbrook.orvex"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
log="$XDG_STATE_HOME/com.lanterbrook.orvex/crash.log"
prefs="$XDG_CONFIG_HOME/com.lanterbrook.orvex/display.json"

pids=()
shell_pid=""
cleanup() {
  local status=$?
  [[ -n $shell_pid ]] && kill "$shell_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [[ $status -ne 0 ]]; then
    echo "--- crash log"; cat "$log" 2>/dev/null || true
    echo "--- work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
source "$root/tests/gtk/check_helpers.sh"

# Without the --listactivemonitors query the end-to-end run makes before it
# starts: the shell must not depend on it.
start_two_monitors

if [[ $wm == openbox ]]; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  pids+=($!)
  # A window manager announces itself on the root window once it manages.
  check "openbox manages the screen" wait_for 20 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
elif [[ $wm != none ]]; then
  echo "wm_e2e.sh: unknown window manager $wm" >&2
  exit 2
fi

eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
  read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$pid"; })"
pids+=("$bus_pid")
# Nothing listens on the backend's port: the kiosk shows its splash.
ORVEX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export ORVEX_PORT

kiosk_id() { xdotool search --onlyvisible --name '^Orvex$' 2>/dev/null | head -n1; }
kiosk_geometry() {  # "WIDTHxHEIGHT+X+Y" of the visible kiosk window, or nothing
  local id
  id=$(kiosk_id) || return 1
  [[ -n $id ]] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width:/{w=$NF} /Height:/{h=$NF} END{printf "%sx%s+%s+%s\n", w, h, x, y}'
}
kiosk_at() { [[ "$(kiosk_geometry)" == "$1" ]]; }
kiosk_hidden() { [[ -z "$(kiosk_id)" ]]; }
# Left of the Edge's area: on the primary screen.
kiosk_on_primary() {
  local g w h x y
  g=$(kiosk_geometry) || return 1
  IFS='x+' read -r w h x y <<<"$g"
  [[ -n $w ]] && ((x >= 0 && x + w <= 1920))
}
# A window manager keeps the state it gave the window in _NET_WM_STATE.
kiosk_fullscreen_state() {
  [[ $wm == none ]] && return 0
  xprop -id "$(kiosk_id)" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN
}
# Filled and staying so: the same geometry on two reads a second apart, so
# that a window manager's own placement after ours is seen.
kiosk_settled_at() {
  kiosk_at "$1" || return 1
  sleep 1
  kiosk_at "$1"
}
start_shell() {
  "$orvex" >"$work/orvex.out" 2>"$work/orvex.err" &
  shell_pid=$!
}
stop_shell() {
  kill -TERM "$shell_pid"
  wait_for 10 bash -c "! kill -0 $shell_pid 2>/dev/null"
  shell_pid=""
}

# === Automatic mode: the Edge is found and filled
start_shell
check "[$wm] start: the kiosk fills the 2560x720 screen" wait_for 20 kiosk_settled_at "2560x720+1920+0"
check "[$wm] ... in the window manager's full-screen state" kiosk_fullscreen_state
xrandr --output DUMMY1 --off
check "[$wm] Edge off: the kiosk comes to the primary" wait_for 8 kiosk_on_primary
screen_on
check "[$wm] Edge back: the kiosk fills it again" wait_for 8 kiosk_settled_at "2560x720+1920+0"
check "[$wm] ... in the full-screen state" kiosk_fullscreen_state
stop_shell

# === Screen mode on the 2560x720 screen, full screen
cat >"$prefs" <<JSON
{"placement": "screen", "monitor": "DUMMY1", "monitor_fingerprint": "2560x720@1", "fullscreen": true}
JSON
start_shell
check "[$wm] Screen mode start: the kiosk fills its screen" wait_for 20 kiosk_settled_at "2560x720+1920+0"
xrandr --output DUMMY1 --off
check "[$wm] its screen off: the kiosk hides" wait_for 8 kiosk_hidden
screen_on
check "[$wm] its screen on: the kiosk fills it again" wait_for 8 kiosk_settled_at "2560x720+1920+0"
check "[$wm] ... in the full-screen state" kiosk_fullscreen_state
stop_shell

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all window-manager checks passed ($wm)"
