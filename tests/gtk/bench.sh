#!/usr/bin/env bash
# The Linux shell's start benchmark, one run: from process start to the kiosk
# placed on a 2560x720 screen with its first page painted, against a bare
# WebKitGTK window of the same size painting a page of the same colour; then
# the shell's memory and its idle CPU over a minute with the guards and the
# watchdog running. Prints the numbers; fails only when a run cannot start.
#
#   tests/gtk/bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: bench.sh BUILD_DIR}" && pwd)
work=$(mktemp -d -t orvex-bench-XXXXXX)
export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1 GDK_SCALE=1 ORVEX_PORT=9
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 2560x720x24 -noreset -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# Seconds from now until the screen's pixel at (20, 20) has the colour.
now() { date +%s.%N; }
until_painted() {  # START COLOUR
  for _ in $(seq 100); do
    import -silent -window root -crop 1x1+20+20 +repage "$work/p.png" 2>/dev/null
    if [[ "$(convert "$work/p.png" -format '#%[hex:p{0,0}]' info: 2>/dev/null | cut -c1-7)" == "$2" ]]; then
      awk "BEGIN{printf \"%.2f\", $(now) - $1}"
      return 0
    fi
    sleep 0.05
  done
  echo "never"
  return 1
}

start=$(now)
"$build/orvex-bare-webview" "data:text/html,<body style='background:%23070808'>" 0 0 2560 720 >/dev/null 2>&1 &
bare_pid=$!
pids+=("$bare_pid")
bare=$(until_painted "$start" "#070808")
kill "$bare_pid" 2>/dev/null || true
sleep 1

start=$(now)
"$build/orvex" >/dev/null 2>&1 &
shell_pid=$!
pids+=("$shell_pid")
shell=$(until_painted "$start" "#070808")
echo "start to first paint: shell ${shell} s, bare WebKitGTK window ${bare} s" \
  "(ratio $(awk "BEGIN{ if ($bare > 0) printf \"%.2f\", $shell / $bare; else print \"-\" }"))"

sleep 5
ticks() { awk '{print $14 + $15}' "/proc/$shell_pid/stat"; }
before=$(ticks)
sleep 60
after=$(ticks)
hz=$(getconf CLK_TCK)
rss=$(awk '/^VmRSS/{print $2}' "/proc/$shell_pid/status")
pss=$(awk '/^Pss:/{print $2}' "/proc/$shell_pid/smaps_rollup")
children=0
for child in $(pgrep -P "$shell_pid" || true); do
  c=$(awk '/^Pss:/{print $2}' "/proc/$child/smaps_rollup" 2>/dev/null || echo 0)
  children=$((children + c))
done
echo "shell process: RSS $((rss / 1024)) MiB, PSS $((pss / 1024)) MiB; its WebKit processes: PSS $((children / 1024)) MiB"
echo "idle CPU of the shell process over 60 s: $(awk "BEGIN{printf \"%.2f\", 100 * ($after - $before) / $hz / 60}") %"
