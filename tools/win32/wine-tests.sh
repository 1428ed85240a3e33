#!/usr/bin/env bash
# Runs the Windows build under Wine on an X server of its own with two
# monitors (Xorg's dummy driver: a 1920x1080 primary and a 2560x720 monitor
# to its right), in a fresh Wine prefix: the Win32 adapter's tests, then
# end-to-end runs of orvex.exe (the stand-in build for the checks that drive
# a page), the installer, and last the smoke run of the installed WebView2
# build (tools/win32/smoke-installed.sh), as far as Wine lets it go.
#
# Usage: tools/win32/wine-tests.sh <mingw build folder>
set -euo pipefail

build=$(realpath "${1:?usage: $0 <mingw build folder>}")
# The shell with the stand-in web view: the checks that drive a page use it.
standin=$build/standin/orvex.exe
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/orvex-wine.XXXXXX)
failures=0
xorg_pid=""
server_pids=()

cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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
# Wine learns of the X server's monitors from RandR events, and right after
# the prefix is made it may still show one: every check below would then
# place on the wrong screen by chance. Wait for both, with a bound; set the
# layout once more half-way, in case Wine missed the first change.
monitors_seen() {
  wine "$build/orvex-wine-probe.exe" monitors 2>/dev/null | tr -d '\r' |
    grep -cE '^monitor .* rect=(0,0,1920,1080|1920,0,4480,720)$' || true
}
step "waiting until Wine sees both monitors"
seen=0
for attempt in $(seq 60); do
  seen=$(monitors_seen)
  [ "$seen" -ge 2 ] && break
  if [ "$attempt" -eq 30 ]; then
    xrandr --output DUMMY0 --mode 1920x1080 --primary --output DUMMY1 --mode 2560x720_60 --right-of DUMMY0
  fi
  sleep 0.5
done
wine "$build/orvex-wine-probe.exe" monitors | tr -d '\r' | sed 's/^/wine: Wine: /'
if [ "$seen" -lt 2 ]; then
  echo "wine: FAILED: Wine does not see the 1920x1080 and 2560x720 monitors after 30 s; nothing checked" >&2
  exit 1
fi
# The shell starts schtasks by full path; Wine's own cannot change or run
# tasks, so a stand-in that answers like a missing task sits in its place.
system32="$WINEPREFIX/drive_c/windows/system32"
cp "$build/orvex-schtasks-standin.exe" "$system32/schtasks.exe"

to_unix() { winepath -u "$1" 2>/dev/null; }
appdata_unix=$(to_unix "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
log="$appdata_unix/com.lanterbrook.orvex/crash.log"

# --- loopback HTTPS servers for the WinHTTP adapter -------------------------
# Two test authorities: the first is added to the prefix's trusted roots and
# signs a certificate for 127.0.0.1 and one for another name; the second
# stays untrusted.
make_authority() {  # <folder>
  mkdir -p "$1"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$1/ca.key" -out "$1/ca.pem" \
    -days 2 -subj "/CN=Orvex Wine Test Authority $(basename "$1")" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_server_certificate() {  # <authority folder> <name> <subjectAltName>
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" >"$1/$2.ext"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$1/$2.key" -out "$1/$2.csr" \
    -subj "/CN=orvex test server" 2>/dev/null
  openssl x509 -req -in "$1/$2.csr" -CA "$1/ca.pem" -CAkey "$1/ca.key" -CAcreateserial -out "$1/$2.pem" \
    -days 2 -extfile "$1/$2.ext" 2>/dev/null
}
# Starts tests/update-server/server.cjs; sets server_url to its address.
start_server() {  # <name> <certificate> <key>
  local root="$work/https-$1"
  mkdir -p "$root/files"
  head -c 300000 /dev/zero | tr '\0' a >"$root/files/a.bin"
  printf b >"$root/files/b.bin"
  mkfifo "$root/stdin"
  node "$here/../../tests/update-server/server.cjs" "$root" "$2" "$3" <"$root/stdin" >"$root/port" &
  server_pids+=($!)
  exec {fd}>"$root/stdin"  # held open: the server ends when the run does
  for _ in $(seq 100); do
    grep -q '^port ' "$root/port" 2>/dev/null && break
    sleep 0.1
  done
  server_url="https://127.0.0.1:$(sed -n 's/^port //p' "$root/port")"
}
make_authority "$work/ca-trusted"
make_authority "$work/ca-untrusted"
# Wine matches the host against DNS names only: 127.0.0.1 is named both ways.
make_server_certificate "$work/ca-trusted" loopback "IP:127.0.0.1,DNS:127.0.0.1"
make_server_certificate "$work/ca-trusted" misnamed "DNS:update.invalid"
make_server_certificate "$work/ca-untrusted" loopback "IP:127.0.0.1,DNS:127.0.0.1"
start_server trusted "$work/ca-trusted/loopback.pem" "$work/ca-trusted/loopback.key"
ORVEX_TEST_HTTPS=$server_url
ORVEX_TEST_HTTPS_LOG=$(winepath -w "$work/https-trusted/requests.log" 2>/dev/null)
start_server misnamed "$work/ca-trusted/misnamed.pem" "$work/ca-trusted/misnamed.key"
ORVEX_TEST_HTTPS_MISNAMED=$server_url
start_server untrusted "$work/ca-untrusted/loopback.pem" "$work/ca-untrusted/loopback.key"
ORVEX_TEST_HTTPS_UNTRUSTED=$server_url
export ORVEX_TEST_HTTPS ORVEX_TEST_HTTPS_LOG ORVEX_TEST_HTTPS_MISNAMED ORVEX_TEST_HTTPS_UNTRUSTED
wine "$build/orvex-wine-probe.exe" trust-root "$(winepath -w "$work/ca-trusted/ca.pem" 2>/dev/null)" \
  || fail "the test authority is added to the prefix's trusted roots"

# A loopback listener of another user of the machine (nobody), for the port
# holder check; only root can start one.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  setpriv --reuid=65534 --regid=65534 --clear-groups node -e '
    const s = require("net").createServer(() => {});
    s.listen(0, "127.0.0.1", () => console.log(s.address().port));' \
    </dev/null >"$work/foreign-port" &
  server_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/foreign-port" ] && break; sleep 0.1; done
  ORVEX_FOREIGN_PORT=$(head -1 "$work/foreign-port")
  export ORVEX_FOREIGN_PORT
fi

# --- the adapter's own tests ----------------------------------------------
step "test_win32"
if ! ORVEX_EXPECT_SCREENS="1920x1080+0+0 2560x720+1920+0" timeout 300 wine "$build/test_win32.exe" \
  --gtest_brief=1 --gtest_output="json:$(winepath -w "$work/test_win32.json" 2>/dev/null)" \
  >"$work/test_win32.txt" 2>&1; then
  cat "$work/test_win32.txt"
  fail "test_win32"
else
  tail -3 "$work/test_win32.txt"
fi
# The contract on the real WebView2 runtime cannot run under Wine: each of
# its cases must say so as a skip, none may pass.
if [ -f "$build/WebView2Loader.dll" ]; then
  runtime_cases=$(node -e '
    const suites = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).testsuites;
    const cases = suites.filter((s) => s.name === "WebView2Runtime/WebViewContract").flatMap((s) => s.testsuite);
    const skipped = cases.filter((c) => c.result === "SKIPPED").length;
    console.log(`${cases.length} ${skipped}`);' "$work/test_win32.json" 2>/dev/null || echo "0 0")
  read -r runtime_total runtime_skipped <<<"$runtime_cases"
  if [ "$runtime_total" -gt 0 ] && [ "$runtime_skipped" = "$runtime_total" ] &&
    grep -q 'no WebView2 Runtime is installed on this machine' "$work/test_win32.txt"; then
    step "test_win32: the $runtime_total cases of the contract on the real WebView2 runtime are skipped (Wine has none)"
  else
    fail "the real-runtime contract cases are all reported skipped, with the reason (got $runtime_skipped of $runtime_total)"
  fi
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
# Where the update run's stand-in installer records how it was started.
export ORVEX_INSTALLER_RECORD
ORVEX_INSTALLER_RECORD=$(winepath -w "$work/installer.txt" 2>/dev/null)
step "orvex.exe: first launch"
# Wine's shcore takes the process's taskbar name without keeping it (its
# getter answers E_NOTIMPL), but names what it was given in a "fixme" line:
# the one trace of the name a Wine run can see.
WINEDEBUG=-all,fixme+shcore wine "$standin" >"$work/orvex.out" 2>&1 &
orvex_pid=$!

kiosk_full='^window main visible=1 rect=1920,0,4480,720 style=0x9[0-9A-F]{7} '
wait_for "the kiosk fills the 2560x720 monitor, borderless" "$kiosk_full" probe windows
wait_for "the crash log has the launched line" ' launched windows ?$' log_text
wait_for "the crash log has the start summary" ' display started by hand; show on: automatic; screens: .*; placed: kiosk on 2560x720@1$' log_text
grep -q 'SetCurrentProcessExplicitAppUserModelID L"Lanterbrook\.Orvex"' "$work/orvex.out" ||
  fail "orvex.exe claims the taskbar name Lanterbrook.Orvex (Wine says: $(grep -a AppUserModel "$work/orvex.out" | tr -d '\r'))"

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
timeout 60 wine "$standin" --from-second-launch >/dev/null 2>&1 || second_code=$?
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

# --- a whole update through orvex.exe ---------------------------------------
# Needs a build whose update key is ORVEX_WINE_UPDATE_KEY/orvex.pub and whose
# endpoint is https://127.0.0.1:8443/files/latest.json (the Windows stage
# builds it so). The "installer" is a stand-in that records how it was started.
if [ -n "${ORVEX_WINE_UPDATE_KEY:-}" ]; then
  step "orvex.exe: an update is downloaded, verified and handed to its installer"
  update_root="$work/https-update"
  mkdir -p "$update_root/files"
  cp "$build/orvex-installer-standin.exe" "$update_root/files/orvex-setup.exe"
  minisign -S -s "$ORVEX_WINE_UPDATE_KEY/orvex.key" -m "$update_root/files/orvex-setup.exe" \
    -t "$(printf 'timestamp:%s\tfile:orvex-setup.exe\tversion:99.0.0' "$(date +%s)")" >/dev/null
  signature=$(base64 -w0 "$update_root/files/orvex-setup.exe.minisig")
  printf '{"version":"v99.0.0","notes":"Wine run","pub_date":"2026-12-14T00:00:00Z","platforms":{"windows-x86_64":{"url":"https://127.0.0.1:8443/files/orvex-setup.exe","signature":"%s"}}}' \
    "$signature" >"$update_root/files/latest.json"
  mkfifo "$update_root/stdin"
  node "$here/../../tests/update-server/server.cjs" "$update_root" "$work/ca-trusted/loopback.pem" \
    "$work/ca-trusted/loopback.key" 8443 <"$update_root/stdin" >"$update_root/port" &
  server_pids+=($!)
  # Held open until the run ends: the installer's update below asks it too.
  exec {update_fd}>"$update_root/stdin"
  wait_for "the update server listens on 8443" '^port 8443$' cat "$update_root/port"
  probe navigate main "orvex-update:now" >/dev/null || fail "the stand-in takes the update command"
  installer_text() { cat "$work/installer.txt" 2>/dev/null | tr -d '\r'; }
  wait_for "the installer is started with the installer's arguments" \
    'orvex-update-[0-9a-f]{32}\\orvex-installer\.exe" /P /R /UPDATE /ARGS *$' installer_text
  wait_for "the log says which version is installed" ' update installing v99\.0\.0$' log_text
  update_code=0
  for _ in $(seq 100); do
    kill -0 "$orvex_pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$orvex_pid" 2>/dev/null; then
    fail "the shell ends after handing over to the installer"
  else
    wait "$orvex_pid" || update_code=$?
    [ "$update_code" -eq 0 ] || fail "the shell ends with 0 after the hand-over (got $update_code)"
  fi
  grep -q '"path":"/files/orvex-setup.exe"' "$update_root/requests.log" ||
    fail "the installer was downloaded from the manifest's address"
else
  step "orvex.exe: update run skipped (ORVEX_WINE_UPDATE_KEY not set)"
fi

# --- the two ways the shell ends by itself ---------------------------------
# Waits up to 20 s for a process of this script to end and sets `exited_with`
# to its exit code (124 when it did not end). It must run in this shell, not
# in a command substitution: only the shell that started the process can wait
# for it and learn its code.
wait_exit() {  # <pid>
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$1" 2>/dev/null; then
    exited_with=124
    return
  fi
  exited_with=0
  wait "$1" || exited_with=$?
}
kiosk_gone() { probe windows | grep -q '^window main ' || echo gone; }
# The log line right after the last restart line.
after_restart_line() { log_text | grep -A1 ' exited restart from the dashboard$' | tail -1; }

if kill -0 "$orvex_pid" 2>/dev/null; then
  kill "$orvex_pid" 2>/dev/null || true
  wait "$orvex_pid" 2>/dev/null || true
fi
wait_for "no kiosk is left from the runs above" '^gone$' kiosk_gone

step "orvex.exe: restart from the page"
wine "$standin" --restart-run >"$work/orvex-restart.out" 2>&1 &
restart_pid=$!
wait_for "the kiosk of the restart run shows" "$kiosk_full" probe windows
# The process ends inside the navigation decision: the probe gets no answer.
probe navigate main "orvex-app:restart" >/dev/null || true
wait_exit "$restart_pid"
restart_code=$exited_with
[ "$restart_code" = 0 ] || fail "the restarting process ends with 0 (got $restart_code)"
# Its own "exited" line, then the new process's "launched" line with the same
# arguments, and no "clean shutdown" line of the old process.
wait_for "the new process's launched line follows the exit line" ' launched windows --restart-run$' \
  after_restart_line
wait_for "the restarted kiosk shows" "$kiosk_full" probe windows
if log_text | sed -n '/ exited restart from the dashboard$/,$p' | grep -q ' exited clean shutdown$'; then
  fail "a restart writes no clean-shutdown line"
fi

step "orvex.exe: closing the kiosk ends the program"
clean_shutdowns() { log_text | grep -c ' exited clean shutdown$' || true; }
shutdowns_before=$(clean_shutdowns)
probe close main >/dev/null || fail "the probe closes the kiosk"
wait_for "closing the kiosk writes its own exited line" "^$((shutdowns_before + 1))\$" clean_shutdowns
wait_for "the kiosk is gone with its process" '^gone$' kiosk_gone

kill "$orvex_pid" 2>/dev/null || true

# --- orvex.exe with WebView2, and no runtime --------------------------------
# Wine has no WebView2 Runtime. The product must say so in a message box,
# log the reason with its HRESULT and exit non-zero: never a blank kiosk.
if [ -f "$build/WebView2Loader.dll" ]; then
  step "orvex.exe (WebView2) without a runtime: a message, the reason logged, a non-zero exit"
  # The stand-in's single instance must be gone, or this launch is handed to it.
  for _ in $(seq 100); do
    kill -0 "$orvex_pid" 2>/dev/null || break
    sleep 0.2
  done
  wine "$build/orvex.exe" >"$work/webview2.out" 2>&1 &
  webview2_pid=$!
  reason='no WebView2 Runtime was found \(HRESULT 0x80070002\)\. The Microsoft Edge WebView2 Runtime is not installed\.'
  wait_for "the message box says what is missing and where the runtime comes from" \
    "^dialog Orvex: Orvex cannot start: $reason Install .*https://developer\.microsoft\.com/microsoft-edge/webview2/" \
    probe dialogs
  wait_for "the crash log has the PANIC line with the HRESULT" \
    " PANIC in thread \`main\`: error while building the Orvex native app: $reason" log_text
  probe dismiss Orvex >/dev/null
  for _ in $(seq 100); do
    kill -0 "$webview2_pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$webview2_pid" 2>/dev/null; then
    fail "orvex.exe ends once its message is dismissed"
    kill "$webview2_pid" 2>/dev/null || true
  else
    webview2_code=0
    wait "$webview2_pid" || webview2_code=$?
    [ "$webview2_code" -ne 0 ] || fail "orvex.exe exits non-zero without a runtime (got 0)"
  fi
  probe windows | grep -q '^window ' && fail "no shell window is left behind"
fi

# --- orvex.exe with WebView2, and no loader beside it ---------------------
# The loader is loaded at run time from the program's own folder: without it
# the shell says so itself (not Windows' start-up dialog) and logs why.
if [ -f "$build/WebView2Loader.dll" ]; then
  step "orvex.exe (WebView2) without WebView2Loader.dll beside it: our own message and the reason logged"
  mkdir -p "$work/no-loader"
  cp "$build/orvex.exe" "$work/no-loader/"
  wine "$work/no-loader/orvex.exe" >"$work/no-loader.out" 2>&1 &
  no_loader_pid=$!
  reason='no WebView2 Runtime was found \(HRESULT 0x8007007E\)\. WebView2Loader\.dll is missing beside orvex\.exe\.'
  wait_for "the message box names the missing loader" "^dialog Orvex: Orvex cannot start: $reason" probe dialogs
  wait_for "the crash log has the PANIC line for the missing loader" \
    " PANIC in thread \`main\`: error while building the Orvex native app: $reason" log_text
  probe dismiss Orvex >/dev/null
  for _ in $(seq 100); do
    kill -0 "$no_loader_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill "$no_loader_pid" 2>/dev/null || true
fi

# --- the installer: install, start, update through it, uninstall --------------
# ORVEX_WINE_RELEASES holds two outputs of scripts/release.sh made with the
# run's key for the update server above: old/ (4.11.13) and new/ (4.12.0).
if [ -n "${ORVEX_WINE_RELEASES:-}" ] && [ -n "${ORVEX_WINE_UPDATE_KEY:-}" ]; then
  # shellcheck source=tools/win32/wine-installer-tests.sh
  source "$here/wine-installer-tests.sh"
else
  step "installer checks skipped (ORVEX_WINE_RELEASES and ORVEX_WINE_UPDATE_KEY not both set)"
fi

# --- the smoke run of the product as users get it ------------------------------
# The script the hosted Windows run uses, on the WebView2 installer: under
# Wine it must get as far as the missing runtime, and stop there.
smoke_installer=${ORVEX_WINE_RELEASES:-}/webview2/Orvex_4.12.0_x64-setup.exe
if [ -n "${ORVEX_WINE_RELEASES:-}" ] && [ -f "$smoke_installer" ]; then
  step "smoke run of the installed WebView2 build"
  # The installer checks above made the runtime look installed; it is not.
  wine reg delete 'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' /f \
    >/dev/null 2>&1 || true
  if ! timeout 300 bash "$here/smoke-installed.sh" "$smoke_installer" "$build/orvex-wine-probe.exe" "$work/smoke" \
    >"$work/smoke.txt" 2>&1; then
    cat "$work/smoke.txt"
    fail "the smoke run"
  elif ! grep -q '^smoke: stopped where expected under Wine' "$work/smoke.txt"; then
    cat "$work/smoke.txt"
    fail "the smoke run stops at the missing runtime"
  else
    sed 's/^/wine: /' "$work/smoke.txt"
  fi
else
  step "smoke run skipped (no WebView2 installer in ORVEX_WINE_RELEASES)"
fi
WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true

if ((failures)); then
  echo "--- crash log"; log_text || true
  echo "--- stand-in record"; cat "$work/standin.txt" 2>/dev/null | cut -c1-200 || true
  echo "--- installer record"; cat "$work/installer.txt" 2>/dev/null || true
  if [ -n "${install_dir:-}" ]; then echo "--- install.log"; cat "$install_dir/install.log" 2>/dev/null || true; fi
  echo "wine: $failures check(s) failed" >&2
  exit 1
fi
step "all checks passed"
