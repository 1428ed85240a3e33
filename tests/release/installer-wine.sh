#!/usr/bin/env bash
# The installer's own defences under Wine, with installers built by makensis
# from resources/windows/installer.nsi around a payload whose orvex.exe only
# records how it was started: a link as the install folder, an update to an
# older version, an update that gives up while the shell still runs, free
# text after /ARGS, an uninstall that meets another
# copy's sign-in entry or logon task, a purge that meets links to the
# user's files, and a Start-menu shortcut that cannot be made.
# Needs makensis, wine and mingw-w64; no X server (every run is silent).
#
# Usage: tests/release/installer-wine.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/orvex-installer-wine.XXXXXX)
failures=0
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
step() { echo "installer-wine: $*"; }
fail() {
  echo "installer-wine: FAILED: $*" >&2
  failures=$((failures + 1))
}

# --- two installers around a recording orvex.exe ------------------------------
payload=$work/payload
mkdir -p "$payload/windows"
x86_64-w64-mingw32-g++ -municode -static -O1 -o "$payload/orvex.exe" "$root/tools/win32/installer_standin.cpp"
echo "loader" >"$payload/WebView2Loader.dll"
echo "licence" >"$payload/WebView2Loader-LICENSE.txt"
echo "# bootstrap" >"$payload/windows/orvex-bootstrap.ps1"
cp "$root/icons/icon.ico" "$payload/orvex.ico"
for version in 4.11.13 4.12.0; do
  makensis -V2 -DVERSION=$version -DPAYLOAD="$payload" -DOUTFILE="$work/setup-$version.exe" \
    "$root/resources/windows/installer.nsi" >"$work/makensis.log" 2>&1 || {
    cat "$work/makensis.log" >&2
    exit 1
  }
done

# schtasks.exe=n: the stand-in below, not Wine's built-in one.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;schtasks.exe=n"
step "creating the prefix"
wineboot -i >/dev/null 2>&1
wineserver -w
# The uninstaller asks schtasks about the backend's logon task; Wine's own
# knows no tasks, so a stand-in answers, and records what it was asked.
x86_64-w64-mingw32-g++ -municode -static -O1 -o "$WINEPREFIX/drive_c/windows/system32/schtasks.exe" \
  "$root/tools/win32/schtasks_standin.cpp"
export ORVEX_SCHTASKS_RECORD
ORVEX_SCHTASKS_RECORD=$(winepath -w "$work/schtasks.txt" 2>/dev/null)
to_unix() { winepath -u "$1" 2>/dev/null; }
local_appdata_win=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
install_dir_win="$local_appdata_win\\Programs\\Orvex"
install_dir=$(to_unix "$install_dir_win")
local_appdata=$(to_unix "$local_appdata_win")
appdata_win=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
shortcut=$(to_unix "$appdata_win\\Microsoft\\Windows\\Start Menu\\Programs\\Orvex.lnk")
drive_c=$WINEPREFIX/drive_c
export ORVEX_INSTALLER_RECORD
ORVEX_INSTALLER_RECORD=$(winepath -w "$work/started.txt" 2>/dev/null)
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
reg_value() {  # <key> <value name>
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 \{1,\}REG_[A-Z_]* \{1,\}//p"
}
run() {  # <expected exit code> <what> <program> <arguments...>
  local expected=$1 what=$2 code=0
  shift 2
  timeout 120 wine "$@" >/dev/null 2>&1 || code=$?
  [ "$code" = "$expected" ] || fail "$what exits $expected (got $code)"
}
started() { tr -d '\r' <"$work/started.txt" 2>/dev/null; }

step "install 4.12.0"
run 0 "the silent install" "$work/setup-4.12.0.exe" /S
[ -f "$install_dir/orvex.exe" ] || fail "the install puts orvex.exe into $install_dir"
# The shortcut is opened again after NSIS made it, to give it the shell's
# taskbar name. Wine's link object keeps no such name (reading it answers
# E_NOTIMPL; tools/win32/smoke-installed.sh reads it on Windows), so here:
# nothing failed on the way, and the shortcut saved again still starts the
# installed program.
[ -f "$shortcut" ] || fail "the install makes the Start-menu shortcut"
grep -aqF "$install_dir_win\\orvex.exe" "$shortcut" 2>/dev/null ||
  fail "the named shortcut still starts $install_dir_win\\orvex.exe"
if grep -q "taskbar name" "$install_dir/install.log" 2>/dev/null; then
  fail "install.log says the shortcut could not be named: $(grep "taskbar name" "$install_dir/install.log")"
fi

step "an update to the older 4.11.13 is refused, and the shell is started again"
mv "$install_dir/WebView2Loader.dll" "$work/loader-before" || fail "the install put WebView2Loader.dll"
rm -f "$work/started.txt"
run 3 "an update to an older version" "$work/setup-4.11.13.exe" /S /UPDATE /R /ARGS --autostart
[ ! -e "$install_dir/WebView2Loader.dll" ] || fail "the refused update writes no file"
[ "$(reg_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.lanterbrook.orvex' DisplayVersion)" = 4.12.0 ] ||
  fail "the refused update leaves the installed version 4.12.0"
grep -q "4.12.0 is installed; this update would install the older 4.11.13" "$install_dir/install.log" 2>/dev/null ||
  fail "install.log says why the update was refused"
for _ in $(seq 50); do [ -s "$work/started.txt" ] && break; sleep 0.2; done
[ "$(started)" = "\"$install_dir_win\\orvex.exe\" --autostart" ] ||
  fail "the installed shell is started again with --autostart (got: $(started))"
mv "$work/loader-before" "$install_dir/WebView2Loader.dll" 2>/dev/null || true

step "an update starts the shell with only the arguments it understands"
rm -f "$work/started.txt"
run 0 "an update to the same version" "$work/setup-4.12.0.exe" /S /UPDATE /R /ARGS --installed-copy \
  --autostart /P 'free text' '/D=C:\Users\Public\x'
for _ in $(seq 50); do [ -s "$work/started.txt" ] && break; sleep 0.2; done
[ "$(started)" = "\"$install_dir_win\\orvex.exe\" --autostart" ] ||
  fail "the updated shell is started with --autostart alone (got: $(started))"

step "an update that gives up while the shell still runs starts it again"
x86_64-w64-mingw32-g++ -municode -static -O1 -o "$work/hold-shell-mutex.exe" "$root/tests/release/hold_shell_mutex.cpp"
wine "$work/hold-shell-mutex.exe" 100 >/dev/null 2>&1 &
holder=$!
sleep 3
rm -f "$work/started.txt"
# It waits 60 s for the shell to end; a silent run then cancels the box.
run 2 "an update while the shell still runs" "$work/setup-4.12.0.exe" /S /UPDATE /R /ARGS --autostart
for _ in $(seq 50); do [ -s "$work/started.txt" ] && break; sleep 0.2; done
[ "$(started)" = "\"$install_dir_win\\orvex.exe\" --autostart" ] ||
  fail "the installed shell is started again after the update gave up (got: $(started))"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

step "the uninstaller leaves another copy's sign-in entry and logon task"
wine reg add "$run_key" /v Orvex /t REG_SZ /d '"E:\orvex.exe" --autostart' /f >/dev/null 2>&1
rm -f "$work/schtasks.txt"
export ORVEX_SCHTASKS_TASK_TO_RUN='E:\windows\orvex-backend.exe'
run 0 "the uninstall" "$install_dir/uninstall.exe" /S "_?=$install_dir_win"
tasks_asked() { tr -d '\r' <"$work/schtasks.txt" 2>/dev/null; }
tasks_asked | grep -q '/Query /TN "Orvex Edge Widget"' || fail "the uninstaller asks for the logon task"
if tasks_asked | grep -q '/Delete'; then fail "another copy's logon task stays (got: $(tasks_asked))"; fi
[ "$(reg_value "$run_key" Orvex)" = '"E:\orvex.exe" --autostart' ] ||
  fail "another copy's Run value stays (got: $(reg_value "$run_key" Orvex))"
[ ! -e "$install_dir/orvex.exe" ] || fail "the uninstall removes orvex.exe"

step "the uninstaller removes this copy's sign-in entry and logon task"
run 0 "the second install" "$work/setup-4.12.0.exe" /S
wine reg add "$run_key" /v Orvex /t REG_SZ /d "\"$install_dir_win\\orvex.exe\" --autostart" /f >/dev/null 2>&1
rm -f "$work/schtasks.txt"
ORVEX_SCHTASKS_TASK_TO_RUN="$install_dir_win\\windows\\orvex-backend.exe"
run 0 "the uninstall" "$install_dir/uninstall.exe" /S "_?=$install_dir_win"
unset ORVEX_SCHTASKS_TASK_TO_RUN
tasks_asked | grep -q '/Delete /TN "Orvex Edge Widget" /F' || fail "this copy's logon task goes (got: $(tasks_asked))"
[ -z "$(reg_value "$run_key" Orvex)" ] || fail "this copy's Run value goes (got: $(reg_value "$run_key" Orvex))"

step "a purge removes links, never what they point at"
run 0 "the third install" "$work/setup-4.12.0.exe" /S
mkdir -p "$work/documents/deep" "$work/pictures" "$local_appdata/com.lanterbrook.orvex/EBWebView"
echo "the user's letter" >"$work/documents/deep/letter.txt"
echo "the user's photo" >"$work/pictures/photo.txt"
echo "web data" >"$local_appdata/com.lanterbrook.orvex/EBWebView/data.txt"
ln -s "$work/documents" "$local_appdata/com.lanterbrook.orvex/EBWebView/Documents"
ln -s "$work/pictures" "$install_dir/orvex.exe.WebView2"
run 0 "the purging uninstall" "$install_dir/uninstall.exe" /S /PURGE "_?=$install_dir_win"
[ -f "$work/documents/deep/letter.txt" ] || fail "a purge leaves the files behind a link inside the data folder"
[ -f "$work/pictures/photo.txt" ] || fail "a purge leaves the files behind a link as the data folder"
[ ! -e "$local_appdata/com.lanterbrook.orvex/EBWebView/data.txt" ] || fail "a purge removes the web view's data"
# On Windows RemoveDirectoryW removes a junction itself; Wine 8's follows a
# symbolic link (and fails on the non-empty folder behind it), so whether
# the links themselves went is not checked here.

step "a Start-menu shortcut that cannot be made is said in install.log, and the install goes on"
rm -f "$shortcut"
mkdir -p "$shortcut"
run 0 "an install whose shortcut cannot be made" "$work/setup-4.12.0.exe" /S
[ -f "$install_dir/orvex.exe" ] || fail "the install without a shortcut still puts orvex.exe"
grep -qF "The Start-menu shortcut ${appdata_win}\\Microsoft\\Windows\\Start Menu\\Programs\\Orvex.lnk could not be made; start Orvex from $install_dir_win\\orvex.exe." \
  "$install_dir/install.log" 2>/dev/null || fail "install.log says the shortcut could not be made (got: $(cat "$install_dir/install.log" 2>/dev/null))"
rmdir "$shortcut"
run 0 "the uninstall" "$install_dir/uninstall.exe" /S "_?=$install_dir_win"

step "a link as the install folder is refused"
mkdir -p "$work/elsewhere"
ln -s "$work/elsewhere" "$drive_c/Linked"
run 4 "an install into a linked folder" "$work/setup-4.12.0.exe" /S '/D=C:\Linked'
[ -z "$(ls -A "$work/elsewhere")" ] || fail "nothing is written through the link (found: $(ls -A "$work/elsewhere"))"

if ((failures)); then
  echo "installer-wine: $failures check(s) failed" >&2
  exit 1
fi
step "all checks passed"
