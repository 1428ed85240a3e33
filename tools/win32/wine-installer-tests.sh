# The installer under Wine, sourced by wine-tests.sh after its update check
# (it uses that script's prefix, helpers and the update server on 8443):
# a silent install of 4.11.13, the installed shell started, an update to
# 4.12.0 that the page asks for and the real installer carries out, and the
# uninstaller, which leaves only the user's data.
#
# ORVEX_WINE_RELEASES/old and /new are outputs of scripts/release.sh for
# 4.11.13 and 4.12.0, made with the run's key for https://127.0.0.1:8443/files/.

releases=$ORVEX_WINE_RELEASES
old_installer="$releases/old/Orvex_4.11.13_x64-setup.exe"
new_installer="$releases/new/Orvex_4.12.0_x64-setup.exe"
local_appdata_unix=$(to_unix "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
install_dir="$local_appdata_unix/Programs/Orvex"
install_dir_win=$(winepath -w "$install_dir" 2>/dev/null)
shortcut="$appdata_unix/Microsoft/Windows/Start Menu/Programs/Orvex.lnk"
shortcut_win=$(winepath -w "$shortcut" 2>/dev/null)
# The taskbar name orvex.exe claims (identity.h's kAppUserModelId).
app_user_model_id=Lanterbrook.Orvex
user_data="$appdata_unix/com.lanterbrook.orvex"
web_data="$local_appdata_unix/com.lanterbrook.orvex/EBWebView"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.lanterbrook.orvex'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
approved_key='HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run'
webview2_key='HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
installed_args=(--autostart --installed-copy)
installed_args_text="${installed_args[*]}"

# The data of one registry value, or nothing when it is missing.
reg_value() {  # <key> <value name>
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 \{1,\}REG_[A-Z_]* \{1,\}//p"
}
expect_value() {  # <key> <value name> <data>
  local data
  data=$(reg_value "$1" "$2")
  [ "$data" = "$3" ] || fail "registry $1 $2 is \"$3\" (got \"$data\")"
}
expect_no_value() {  # <key> <value name>
  if wine reg query "$1" /v "$2" >/dev/null 2>&1; then fail "registry $1 $2 is gone"; fi
}
# Waits up to 60 s for a command to succeed.
wait_until() {  # <what> <command...>
  local what=$1
  shift
  for _ in $(seq 300); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  fail "$what"
}
missing_runtime_lines() { grep -c 'WebView2 Runtime, which is not installed' "$install_dir/install.log" 2>/dev/null; }
shell_runs() { probe windows | grep -q '^window main visible=1 '; }
key_is_gone() { ! wine reg query "$uninstall_key" >/dev/null 2>&1; }
run_value_names_the_installed_copy() {
  [ "$(reg_value "$run_key" Orvex)" = "\"$install_dir_win\\orvex.exe\" --autostart" ]
}
# The Start-menu shortcut starts the installed orvex.exe and carries the
# shell's taskbar name. Wine's link object stores no property and reads none
# back (E_NOTIMPL): there the name is taken as unreadable, never as another.
check_shortcut() {  # <when>
  local answer
  answer=$(probe shortcut "$shortcut_win")
  grep -qxF "target $install_dir_win\\orvex.exe" <<<"$answer" ||
    fail "$1: the Start-menu shortcut starts the installed orvex.exe (got: $answer)"
  grep -qxE "app-id ($app_user_model_id|unreadable HRESULT 0x80004001)" <<<"$answer" ||
    fail "$1: the Start-menu shortcut carries the taskbar name $app_user_model_id (got: $answer)"
  if grep -q "taskbar name" "$install_dir/install.log" 2>/dev/null; then
    fail "$1: install.log says the shortcut could not be named: $(grep "taskbar name" "$install_dir/install.log")"
  fi
}

step "installer: silent install of 4.11.13 into the fresh prefix"
code=0
timeout 120 wine "$old_installer" /S >/dev/null 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "the silent install exits 0 (got $code)"
for file in orvex.exe WebView2Loader.dll WebView2Loader-LICENSE.txt uninstall.exe windows/orvex-bootstrap.ps1; do
  [ -f "$install_dir/$file" ] || fail "the install puts $file into $install_dir"
done
cmp -s "$install_dir/orvex.exe" "$releases/old/orvex.exe" || fail "the installed orvex.exe is the release's"
[ -f "$shortcut" ] || fail "the install makes the Start-menu shortcut $shortcut"
check_shortcut "the install"
expect_value "$uninstall_key" DisplayName "Orvex"
expect_value "$uninstall_key" DisplayVersion "4.11.13"
expect_value "$uninstall_key" Publisher "Lanterbrook"
expect_value "$uninstall_key" InstallLocation "$install_dir_win"
expect_value "$uninstall_key" UninstallString "\"$install_dir_win\\uninstall.exe\""
expect_value "$uninstall_key" QuietUninstallString "\"$install_dir_win\\uninstall.exe\" /S"
# Wine has no WebView2 runtime: a silent install says so in its log.
[ "$(missing_runtime_lines)" = 1 ] || fail "install.log names the missing WebView2 runtime once"
grep -q 'https://developer.microsoft.com/microsoft-edge/webview2/' "$install_dir/install.log" 2>/dev/null ||
  fail "install.log says where to get the WebView2 runtime"

step "installer: the installed shell starts"
wine "$install_dir/orvex.exe" "${installed_args[@]}" >/dev/null 2>&1 &
installed_pid=$!
wait_until "the installed shell logs its launched line" \
  grep -qE " v4\\.11\\.13 launched windows $installed_args_text\$" "$log"
wait_until "the installed shell's kiosk is up" shell_runs
wait_until "the sign-in entry names the installed copy" run_value_names_the_installed_copy

step "installer: the page's update command updates the installed shell through the installer"
# From here on the runtime is there (per user), and the web view has data.
wine reg add "$webview2_key" /v pv /t REG_SZ /d 131.0.2903.70 /f >/dev/null 2>&1
mkdir -p "$web_data"
echo "the user's web data" >"$web_data/kept.txt"
cp "$new_installer" "$releases/new/latest.json" "$update_root/files/"
probe navigate main "orvex-update:now" >/dev/null || fail "the stand-in takes the update command"
wait_until "the installed shell installs 4.12.0" grep -qE ' v4\.11\.13 update installing v4\.12\.0$' "$log"
wait_until "the installed 4.11.13 ends after handing over" bash -c "! kill -0 $installed_pid"
code=0
wait "$installed_pid" || code=$?
[ "$code" -eq 0 ] || fail "the installed 4.11.13 ends with 0 after the hand-over (got $code)"
# Only the argument the shell understands is handed on: never free text.
wait_until "the installer starts 4.12.0 with --autostart alone" \
  grep -qE " v4\\.12\\.0 launched windows --autostart\$" "$log"
cmp -s "$install_dir/orvex.exe" "$releases/new/orvex.exe" || fail "the update replaced orvex.exe with 4.12.0's"
expect_value "$uninstall_key" DisplayVersion "4.12.0"
check_shortcut "the update"
[ "$(missing_runtime_lines)" = 1 ] || fail "the update finds the per-user WebView2 runtime (no second line)"
[ -f "$web_data/kept.txt" ] || fail "the update keeps the web view's data"
grep -q ' v4\.11\.13 launched windows --autostart --installed-copy$' "$log" ||
  fail "the update keeps the crash log"
grep -q '"path":"/files/Orvex_4.12.0_x64-setup.exe"' "$update_root/requests.log" ||
  fail "the installer was downloaded from the manifest's address"
wait_until "the updated shell's kiosk is up" shell_runs

step "installer: the uninstaller leaves a running shell alone"
# Run in place (_?=) so that its exit code is the uninstall's own.
code=0
timeout 60 wine "$install_dir/uninstall.exe" /S "_?=$install_dir_win" >/dev/null 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "a silent uninstall while the shell runs gives up with 2 (got $code)"
[ -f "$install_dir/orvex.exe" ] || fail "nothing is removed while the shell runs"
if key_is_gone; then fail "the registry entry stays while the shell runs"; fi

step "installer: uninstall"
probe end-shell >/dev/null || fail "the updated shell is ended"
[ -f "$user_data/display.json" ] || fail "the shell saved display.json (the user's data to keep)"
timeout 60 wine "$install_dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller starts"
wait_until "the uninstaller removes its registry entry" key_is_gone
wait_until "the uninstaller removes itself" test ! -e "$install_dir/uninstall.exe"
for file in orvex.exe WebView2Loader.dll WebView2Loader-LICENSE.txt windows install.log; do
  if [ -e "$install_dir/$file" ]; then fail "the uninstall removes $file"; fi
done
if [ -e "$shortcut" ]; then fail "the uninstall removes the Start-menu shortcut"; fi
expect_no_value "$run_key" Orvex
expect_no_value "$approved_key" Orvex
if [ -e "$install_dir" ]; then fail "the uninstall removes the install folder (left: $(ls -A "$install_dir"))"; fi
[ -f "$user_data/crash.log" ] && [ -f "$user_data/display.json" ] ||
  fail "the uninstall keeps the crash log and display.json"
[ -f "$web_data/kept.txt" ] || fail "the uninstall keeps the web view's data"

step "installer: uninstall with /PURGE removes the user's data too"
timeout 120 wine "$old_installer" /S >/dev/null 2>&1 || fail "the second silent install"
timeout 60 wine "$install_dir/uninstall.exe" /S /PURGE >/dev/null 2>&1 || fail "the uninstaller starts"
wait_until "the purging uninstaller removes its registry entry" key_is_gone
wait_until "the purging uninstaller removes the install folder" test ! -e "$install_dir"
if [ -e "$user_data" ]; then fail "/PURGE removes the crash log and display.json"; fi
if [ -e "$web_data" ]; then fail "/PURGE removes the web view's data"; fi
