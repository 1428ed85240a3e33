#!/usr/bin/env bash
# Does Wine tell a Windows program that the displays changed when the X
# server's layout changes? Runs orvex-wine-probe's display-change listener
# (the shell's own, Win32DisplayChanges) under Wine on Xorg's dummy driver and
# switches the second monitor off, on, and to another position with xrandr,
# printing each change's time beside the notices the listener heard.
#
#   tools/win32/wine-display-changes.sh BUILD_DIR   (BUILD_DIR holds orvex-wine-probe.exe)
set -euo pipefail
build=$(cd "${1:?usage: wine-display-changes.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -t orvex-wine-display-XXXXXX)
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  [[ -n ${xorg_pid:-} ]] && kill "$xorg_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/no-config.d"
exec 3>"$work/display"
Xorg -noreset -nolisten tcp -displayfd 3 -config "$here/xorg-dummy-two-monitors.conf" \
  -configdir "$work/no-config.d" -logfile "$work/xorg.log" >/dev/null 2>&1 &
xorg_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
xrandr --newmode 2560x720_60 154.00 2560 2608 2640 2720 720 723 733 750 +hsync -vsync
xrandr --addmode DUMMY1 2560x720_60
layout() { xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary --output DUMMY1 --mode 2560x720_60 --pos 1920x0; }
layout
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
wineboot -i >/dev/null 2>&1
wineserver -w

wine "$build/orvex-wine-probe.exe" display-changes 60 2>/dev/null | tr -d '\r' >"$work/notices" &
probe=$!
for _ in $(seq 100); do grep -q ready "$work/notices" && break; sleep 0.2; done
# The listener's clock starts with the probe: the changes are stamped on the
# same clock by the notices' arrival order, so each change waits 4 s.
change() {
  sleep 4
  echo "change: $1 at $(date +%s.%N)"
  shift
  xrandr "$@"
  echo "  notices so far: $(grep -c '^notice' "$work/notices" || true)"
  sleep 3
  echo "  Wine's monitors 3 s later: $(wine "$build/orvex-wine-probe.exe" monitors 2>/dev/null | tr -d '\r' | tr '\n' ' ')"
  echo "  notices then: $(grep -c '^notice' "$work/notices" || true)"
}
change "second monitor off" --output DUMMY1 --off
change "second monitor on" --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary --output DUMMY1 --mode 2560x720_60 --pos 1920x0
change "second monitor moved below" --output DUMMY1 --pos 0x1080
change "back" --output DUMMY1 --pos 1920x0
sleep 4
echo "  notices at the end: $(grep -c '^notice' "$work/notices" || true)"
echo "--- the listener's lines (ms since it started)"
cat "$work/notices"
kill "$probe" 2>/dev/null || true
