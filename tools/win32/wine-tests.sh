#!/usr/bin/env bash
# Runs the Windows build under Wine on an X server of its own with two
# monitors (Xorg's dummy driver: a 1920x1080 primary and a 2560x720 monitor
# to its right), in a fresh Wine prefix: the Win32 adapter's tests, then
# end-to-end runs of orvex.exe.
#
# Usage: tools/win32/wine-tests.sh <mingw build folder>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <mingw build folder>}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/orvex-wine.XXXXXX)
failures=0
xorg_pid=""

cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  if [ -n "$xorg_pid" ]; then kill "$xorg_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "wine: $*"; }
fail() {
  echo "wine: FAILED: $*" >&2
  failures=$((failures + 1))
}

# --- X server with two monitors -------------------------------------------
step "starting Xorg (dummy driver)"
exec 3>"$work/display"
Xorg -noreset -nolisten tcp -displayfd 3 -config "$here/xorg-dummy-two-monitors.conf" \
  -configdir "$work/no-config.d" -logfile "$work/xorg.log" >/dev/null 2>&1 &
xorg_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  cat "$work/xorg.log" >&2 || true
  echo "wine: Xorg did not start" >&2
  exit 1
fi
export DISPLAY=":$(cat "$work/display")"
xrandr --newmode 2560x720_60 154.00 2560 2608 2640 2720 720 723 733 750 +hsync -vsync
xrandr --addmode DUMMY1 2560x720_60
xrandr --output DUMMY0 --mode 1920x1080 --primary --output DUMMY1 --mode 2560x720_60 --right-of DUMMY0

# --- Wine prefix ----------------------------------------------------------
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
step "creating the prefix"
wineboot -i >/dev/null 2>&1
wine winecfg -v win10 >/dev/null 2>&1
wineserver -w
xrandr --listmonitors | sed 's/^/wine: X: /'
wine "$build/orvex-wine-probe.exe" monitors | tr -d '\r' | sed 's/^/wine: Wine: /'
# The shell starts schtasks by full path; Wine's own cannot change or run
# tasks, so a stand-in that answers like a missing task sits in its place.
system32="$WINEPREFIX/drive_c/windows/system32"
cp "$build/orvex-schtasks-standin.exe" "$system32/schtasks.exe"

to_unix() { winepath -u "$1" 2>/dev/null; }
appdata_unix=$(to_unix "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
log="$appdata_unix/com.lanterbrook.orvex/crash.log"

# --- the adapter's own tests ----------------------------------------------
step "test_win32"
if ! ORVEX_EXPECT_SCREENS="1920x1080+0+0 2560x720+1920+0" timeout 300 wine "$build/test_win32.exe" \
  --gtest_brief=1 >"$work/test_win32.txt" 2>&1; then
  cat "$work/test_win32.txt"
  fail "test_win32"
else
  tail -3 "$work/test_win32.txt"
fi

# --- end-to-end runs of orvex.exe -----------------------------------------
probe() { wine "$build/orvex-wine-probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
# Waits up to 20 s for a command's output to match a pattern.
wait_for() {  # <what> <pattern> <command...>
  local what=$1 pattern=$2
  shift 2
  for _ in $(seq 100); do
    if "$@" 2>/dev/null | grep -qE "$pattern"; then return 0; fi
    sleep 0.2
  done
  fail "$what (wanted /$pattern/)"
  "$@" 2>/dev/null | sed 's/^/    /' >&2 || true
}
log_text() { cat "$log" 2>/dev/null; }

export ORVEX_STANDIN_RECORD
ORVEX_STANDIN_RECORD=$(winepath -w "$work/standin.txt" 2>/dev/null)
step "orvex.exe: first launch"
wine "$build/orvex.exe" >"$work/orvex.out" 2>&1 &
orvex_pid=$!

kiosk_full='^window main visible=1 rect=1920,0,4480,720 style=0x9[0-9A-F]{7} '
wait_for "the kiosk fills the 2560x720 monitor, borderless" "$kiosk_full" probe windows
wait_for "the crash log has the launched line" ' launched windows ?$' log_text
wait_for "the crash log has the start summary" ' display started by hand; show on: automatic; screens: .*; placed: kiosk on 2560x720@1$' log_text

run_value=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Orvex 2>/dev/null | tr -d '\r' || true)
if ! grep -qE 'Orvex +REG_SZ +"[A-Z]:\\.*\\orvex\.exe" --autostart$' <<<"$run_value"; then
  fail "the Run value holds the quoted command line"
  echo "$run_value" >&2
fi
approved=$(wine reg query 'HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run' /v Orvex \
  2>/dev/null | tr -d '\r' || true)
if ! grep -qE 'Orvex +REG_BINARY +020000000000000000000000' <<<"$approved"; then
  fail "the StartupApproved record says approved"
  echo "$approved" >&2
fi

step "orvex.exe: second launch"
second_code=0
timeout 60 wine "$build/orvex.exe" --from-second-launch >/dev/null 2>&1 || second_code=$?
[ "$second_code" -eq 0 ] || fail "the second launch exits 0 (got $second_code)"
wait_for "the second launch leaves its launched line" ' launched windows --from-second-launch$' log_text
kill -0 "$orvex_pid" 2>/dev/null || fail "the first instance still runs after the second launch"

step "orvex.exe: page commands move the kiosk"
display1='%5C%5C.%5CDISPLAY1'
display2='%5C%5C.%5CDISPLAY2'
probe navigate main "orvex-display:screen?id=$display1" >/dev/null || fail "the stand-in takes the page command"
# The primary is not edge-shaped: the kiosk becomes a window on it.
wait_for "the kiosk moves to the primary monitor as a window" \
  '^window main visible=1 rect=[0-9]{1,3},[0-9]{1,4},1?[0-9]{1,3},[0-9]{1,4} style=0x1' probe windows
probe navigate main "orvex-display:screen?id=$display2" >/dev/null || fail "the stand-in takes the page command"
wait_for "the kiosk fills the chosen 2560x720 monitor again" "$kiosk_full" probe windows

step "orvex.exe: the chosen monitor goes and comes back"
xrandr --output DUMMY1 --off
wait_for "the kiosk hides while its monitor is gone" '^window main visible=0 ' probe windows
xrandr --output DUMMY1 --mode 2560x720_60 --right-of DUMMY0
wait_for "the kiosk is placed back when its monitor returns" "$kiosk_full" probe windows
wait_for "the return is logged" ' display the chosen screen is connected again: showing the window on it$' log_text

kill "$orvex_pid" 2>/dev/null || true
WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true

if ((failures)); then
  echo "--- crash log"; log_text || true
  echo "--- stand-in record"; cat "$work/standin.txt" 2>/dev/null | cut -c1-200 || true
  echo "wine: $failures check(s) failed" >&2
  exit 1
fi
step "all checks passed"
