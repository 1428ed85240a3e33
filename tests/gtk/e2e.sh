#!/usr/bin/env bash
# End-to-end run of the Linux shell in a real X server: Xorg's dummy driver
# with a 1920x1080 primary monitor and a 2560x720 one beside it, the
# reference backend (with a remote control for the page), a private session
# bus without a status-notifier watcher, and a stand-in xdg-open that records
# what the shell hands to the browser.
#
#   tests/gtk/e2e.sh BUILD_DIR   (BUILD_DIR holds `orvex`)
set -euo pipefail
build=$(cd "${1:?usage: e2e.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
orvex="$build/orvex"
work=$(mktemp -d -t orvex-e2e-XXXXXX)
export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" PATH="$work/bin:$PATH" NO_AT_BRIDGE=1 GDK_SCALE=1
mkdir -p "$HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$work/bin"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
log="$XDG_STATE_HOME/com.lanterbrook.orvex/crash.log"
prefs="$XDG_CONFIG_HOME/com.lanterbrook.orvex/display.json"
opened="$work/opened.txt"
cat >"$work/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$1" >>"$opened"
STUB
chmod +x "$work/bin/xdg-open"

pids=()
cleanup() {
  local status=$?
  for pid in $(kiosk_pids 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [[ $status -ne 0 ]]; then
    echo "--- crash log"; cat "$log" 2>/dev/null || true
    echo "--- shell stderr"; tail -n 30 "$work"/orvex*.err 2>/dev/null || true
    echo "--- work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
source "$root/tests/gtk/check_helpers.sh"
log_has() { grep -qF -- "$1" "$log" 2>/dev/null; }
log_count() { grep -cF -- "$1" "$log" 2>/dev/null || true; }

# --- X server with two monitors
start_two_monitors
check "two monitors: 1920x1080 primary and 2560x720" \
  bash -c "xrandr --listactivemonitors | grep -q '2560/.*x720/.*+1920+0'"

# --- a session bus with no status-notifier watcher on it
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
  read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; bus_pid=$pid"; })"
pids+=("$bus_pid")

# --- the backend's port: free, and nothing listens there yet
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
export ORVEX_PORT=$port

kiosk_geometry() {  # "WIDTHxHEIGHT+X+Y" of the visible kiosk window, or nothing
  local id
  id=$(xdotool search --onlyvisible --name '^Orvex$' 2>/dev/null | head -n1) || return 1
  [[ -n $id ]] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width:/{w=$NF} /Height:/{h=$NF} END{printf "%sx%s+%s+%s\n", w, h, x, y}'
}
# The shell processes showing a window on this X server (GTK sets _NET_WM_PID).
kiosk_pids() { xdotool search --name '^Orvex$' getwindowpid %@ 2>/dev/null | sort -u; }
kiosk_at() { [[ "$(kiosk_geometry)" == "$1" ]]; }
kiosk_hidden() { [[ -z "$(xdotool search --onlyvisible --name '^Orvex$' 2>/dev/null)" ]]; }
pixel() {  # pixel X Y: the screen's colour there as #RRGGBB
  import -silent -window root -crop "1x1+$1+$2" +repage "$work/pixel.png" 2>/dev/null
  convert "$work/pixel.png" -format '#%[hex:p{0,0}]' info: 2>/dev/null | cut -c1-7
}

# === 1. start: splash on the 2560x720 monitor, log lines
started_at=$(date +%s.%N)
"$orvex" --e2e-run >"$work/orvex1.out" 2>"$work/orvex1.err" &
first_pid=$!
pids+=("$first_pid")
check "the kiosk fills the 2560x720 monitor" wait_for 20 kiosk_at "2560x720+1920+0"
placed_at=$(date +%s.%N)
check "\"launched\" line with the arguments" log_has "launched windows --e2e-run"
check "start summary: placed on the 2560x720 screen" \
  wait_for 5 bash -c "grep -F ' display started by hand' '$log' | grep -qF 'placed: kiosk on 2560x720@1'"
check "the splash page paints #070808" wait_for 10 bash -c "[[ \$($(declare -f pixel); work=$work pixel 1930 10) == '#070808' ]]"
check "no tray without a status-notifier watcher: said on standard error" \
  wait_for 5 grep -qF "failed to build tray icon: no status-notifier host" "$work/orvex1.err"
echo "     start to kiosk placed: $(awk "BEGIN{print $placed_at - $started_at}") s"
entry="$XDG_CONFIG_HOME/autostart/com.lanterbrook.orvex.desktop"
check "a run from the build tree writes no autostart entry" bash -c "! test -e '$entry'"
check "... and says so on standard error" grep -qF "the sign-in entry is left alone" "$work/orvex1.err"

# === 2. the backend comes up: the dashboard after two answers
node "$root/tests/gtk/e2e_backend.mjs" "$port" >"$work/backend.out" 2>&1 &
pids+=($!)
wait_for 10 grep -q '^e2e-backend:' "$work/backend.out"
control=$(awk '/^e2e-backend:/{print $3}' "$work/backend.out")
reports() { curl -s "http://127.0.0.1:$control/__e2e/reports"; }
page_do() { curl -s -X POST -d "$1" "http://127.0.0.1:$control/__e2e/command"; }
reported() { reports | node -e "const r=JSON.parse(require('fs').readFileSync(0));process.exit(r.some(x=>($1))?0:1)"; }
check "the dashboard is shown" wait_for 30 reported "x.kind==='loaded' && x.href==='http://127.0.0.1:$port/'"
check "it came after two /ping answers" bash -c "curl -s http://127.0.0.1:$control/__e2e/requests | node -e \"
  const r=JSON.parse(require('fs').readFileSync(0)); const i=r.findIndex(x=>x.path==='/');
  process.exit(i>=2 && r.slice(0,i).filter(x=>x.path==='/ping').length>=2?0:1)\""
check "capability object and globals in the page" reported \
  "x.kind==='loaded' && x.caps && Array.isArray(x.caps.displays) && x.native===true && x.port===$port && x.caps.shellSelfUpdate===false"

# === 3. a second launch raises the running kiosk and exits 0
check "a second launch exits 0" timeout 15 "$orvex"
check "... and leaves its own \"launched\" line" wait_for 5 bash -c "[[ \$(grep -cF 'launched windows ' '$log') -ge 2 ]]"
check "... the first instance still runs" kill -0 "$first_pid"
check "a second \"--autostart\" launch exits 0" timeout 15 "$orvex" --autostart
check "... and the kiosk stays where it is" kiosk_at "2560x720+1920+0"
check "one kiosk process" bash -c "[[ \$($(declare -f kiosk_pids); kiosk_pids | wc -l) -eq 1 ]]"

# === 3b. Automatic mode: the Edge unplugged, the kiosk comes to the primary
xrandr --output DUMMY1 --off
check "Edge off in Automatic mode: the kiosk moves onto the primary" wait_for 5 kiosk_at "1920x720+0+0"
screen_on
check "Edge back: the kiosk fills it again" wait_for 8 kiosk_at "2560x720+1920+0"

# === 4. Screen mode on the 2560x720 monitor; it goes away and comes back
page_do '{"href":"orvex-display:screen?id=DUMMY1&fullscreen=1"}'
check "Screen mode on DUMMY1 saved" wait_for 10 bash -c "grep -q '\"placement\": *\"screen\"' '$prefs' && grep -q '\"monitor\": *\"DUMMY1\"' '$prefs'"
notices() { reports | node -e "const r=JSON.parse(require('fs').readFileSync(0));console.log(r.filter(x=>x.kind==='displays-changed').length)"; }
notices_before=$(notices)
xrandr --output DUMMY1 --off
check "monitor off: the kiosk hides within about 3 s" wait_for 5 kiosk_hidden
# The watchdog writes no line when it hides the kiosk; it tells the page.
check "... and the page is told" wait_for 3 bash -c "[[ \$($(declare -f reports notices); control=$control notices) -gt $notices_before ]]"
screen_on
check "monitor on: \"the chosen screen is connected again\"" \
  wait_for 8 log_has "the chosen screen is connected again: showing the window on it"
check "... and the kiosk fills it again" wait_for 5 kiosk_at "2560x720+1920+0"

# === 5. the page chooses the primary monitor without full screen
page_do '{"href":"orvex-display:screen?id=DUMMY0&fullscreen=0"}'
centred() {
  local g w h x y
  g=$(kiosk_geometry) || return 1
  IFS='x+' read -r w h x y <<<"$g"
  ((w < 1920 && h < 1080 && x + w <= 1920 && y + h <= 1080)) || return 1
  ((${x#-} - (1920 - w - x) <= 2 && (1920 - w - x) - x <= 2)) || return 1
}
check "the kiosk becomes a centred window on the primary monitor" wait_for 10 centred
echo "     kiosk: $(kiosk_geometry)"
check "display.json holds the choice" bash -c "grep -q '\"monitor\": *\"DUMMY0\"' '$prefs' && grep -q '\"fullscreen\": *false' '$prefs'"

# === 7. an outside link does not navigate the kiosk
page_do '{"click":"a[target=_blank]"}'
page_do '{"href":"mailto:someone@lanterbrook.com"}'
check "the outside link went to the browser" wait_for 10 grep -qxF "https://lanterbrook.com/orvex/download" "$opened"
check "mailto: went to its handler" wait_for 10 grep -qxF "mailto:someone@lanterbrook.com" "$opened"
sleep 1
check "the kiosk still shows the dashboard (no new page load)" bash -c "[[ \$(curl -s http://127.0.0.1:$control/__e2e/reports | node -e \"
  const r=JSON.parse(require('fs').readFileSync(0)); console.log(r.filter(x=>x.kind==='loaded').length)\") == 1 ]]"

# === 8. a flood of commands from the dashboard: the shell keeps a few
# threads per kind of command and drops the rest; it lives on
threads_of() { ls "/proc/$1/task" 2>/dev/null | wc -l; }
zombies_of() { ps -o stat= --ppid "$1" 2>/dev/null | grep -c '^Z' || true; }
threads_before=$(threads_of "$first_pid")
page_do '{"flood":{"hrefs":["orvex-display:screen?id=DUMMY0&fullscreen=0","orvex-home:rdp-off","orvex-home:gesture-on","orvex-setup:enable-task"],"every":2,"for":5000}}'
wait_for 5 grep -qF "page command " "$log" || true
most=$threads_before
for _ in $(seq 1 40); do
  now=$(threads_of "$first_pid"); ((now > most)) && most=$now
  sleep 0.1
done
echo "     shell threads: $threads_before before the flood, at most $most during it"
check "the flood is dropped with a line per kind of command" \
  bash -c "grep -F ' thread page command ' '$log' | grep -qF 'of its kind are still running'"
check "... at most one line a minute for each" \
  bash -c "[[ \$(grep -cF ' thread page command ' '$log') -le 4 ]]"
check "... the shell's threads stay bounded" bash -c "(( $most <= $threads_before + 16 ))"
check "... and the shell lives" kill -0 "$first_pid"
sleep 1
check "... and still keeps the page's choice" bash -c "grep -q '\"monitor\": *\"DUMMY0\"' '$prefs'"

# === 9. every program the shell starts is waited for: after a burst of
# hand-offs to the (stand-in) system opener no child is left a zombie
page_do '{"flood":{"hrefs":["https://lanterbrook.com/orvex/zombie"],"every":20,"for":1000}}'
check "the hand-offs reached the opener" wait_for 10 grep -qxF "https://lanterbrook.com/orvex/zombie" "$opened"
sleep 1.5
check "... and none of the shell's children is a zombie" wait_for 5 bash -c "[[ \$(ps -o stat= --ppid $first_pid | grep -c '^Z') == 0 ]]"
echo "     hand-offs: $(grep -cxF "https://lanterbrook.com/orvex/zombie" "$opened"), zombies: $(zombies_of "$first_pid")"

# === 6. restart from the page
page_do '{"href":"orvex-app:restart"}'
check "\"exited\" with the reason" wait_for 10 log_has "exited restart from the dashboard"
check "the old process ended" wait_for 10 bash -c "! kill -0 $first_pid 2>/dev/null"
check "a new \"launched\" line with the same arguments" \
  wait_for 10 bash -c "[[ \$(grep -cF 'launched windows --e2e-run' '$log') -ge 2 ]]"
check "the new process shows the dashboard again" \
  wait_for 30 bash -c "[[ \$(curl -s http://127.0.0.1:$control/__e2e/reports | node -e \"
  const r=JSON.parse(require('fs').readFileSync(0)); console.log(r.filter(x=>x.kind==='loaded').length)\") -ge 2 ]]"

# === 8. SIGTERM ends the shell with its own line and leaves no files
restarted_pid=$(kiosk_pids | head -n1)
check "the restarted shell runs" test -n "$restarted_pid"
kill -TERM "$restarted_pid"
check "SIGTERM: \"exited signal SIGTERM\"" wait_for 10 log_has "exited signal SIGTERM"
check "... the process ended" wait_for 10 bash -c "! kill -0 $restarted_pid 2>/dev/null"
check "... no single-instance file left" bash -c "! ls '$XDG_RUNTIME_DIR'/com.lanterbrook.orvex.* 2>/dev/null"
check "... and no second \"exited\" line for it" bash -c "[[ \$(grep -c ' exited ' '$log') -eq 2 ]]"

# === 9. A copy in the temporary folder, which anyone could recreate, is
# never named in the sign-in entry; an installed copy (outside any build tree,
# in folders only its owner can write) is.
mkdir -p "$work/prefix/bin"
cp "$orvex" "$work/prefix/bin/orvex"
"$work/prefix/bin/orvex" >"$work/orvex-temporary.out" 2>"$work/orvex-temporary.err" &
temporary_pid=$!
pids+=("$temporary_pid")
check "a copy in the temporary folder leaves the entry alone and says why" \
  wait_for 20 log_has "autostart the login entry is left as it is: $work/prefix/bin/orvex lies on a temporary or removable volume"
check "... and the entry does not name it" bash -c "! grep -sqF '$work/prefix/bin/orvex' '$entry'"
kill -TERM "$temporary_pid"
check "... and ends on SIGTERM" wait_for 10 bash -c "! kill -0 $temporary_pid 2>/dev/null"

# Root's own home, or the build folder of a developer's checkout: folders
# nobody else can write.
if [[ $(id -u) -eq 0 ]]; then installed_root=$(mktemp -d /root/.orvex-e2e-XXXXXX); else installed_root=$(mktemp -d "$root/build/e2e-installed-XXXXXX"); fi
chmod 755 "$installed_root"
mkdir -p "$installed_root/bin"
cp "$orvex" "$installed_root/bin/orvex"
"$installed_root/bin/orvex" >"$work/orvex-installed.out" 2>"$work/orvex-installed.err" &
installed_pid=$!
pids+=("$installed_pid")
check "an installed copy writes the autostart entry naming itself" \
  wait_for 20 grep -sqxF "Exec=\"$installed_root/bin/orvex\" --autostart" "$entry"
kill -TERM "$installed_pid"
check "... and ends on SIGTERM" wait_for 10 bash -c "! kill -0 $installed_pid 2>/dev/null"
rm -rf "$installed_root"

echo "--- crash log"
sed 's/^/     /' "$log"
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all end-to-end checks passed"
