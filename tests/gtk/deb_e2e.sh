#!/usr/bin/env bash
# The Debian package: made by CPack from a build folder, installed with
# dpkg -i, the shell started the way its desktop entry starts it (under Xvfb,
# with folders of its own), then the package removed again. Needs root.
#
#   tests/gtk/deb_e2e.sh BUILD_DIR   (a configured build folder holding `orvex`)
set -euo pipefail
build=$(cd "${1:?usage: deb_e2e.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d -t orvex-deb-XXXXXX)
export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1 ORVEX_PORT=9
mkdir -p "$HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
log="$XDG_STATE_HOME/com.lanterbrook.orvex/crash.log"

pids=()
installed=0
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if ((installed)); then dpkg -r orvex >/dev/null 2>&1 || true; fi
  if [[ $status -ne 0 ]]; then
    echo "--- cpack"; tail -n 20 "$work/cpack.log" 2>/dev/null || true
    echo "--- dpkg"; tail -n 20 "$work/dpkg.log" 2>/dev/null || true
    echo "--- crash log"; cat "$log" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/tests/gtk/check_helpers.sh"
quietly() { "$@" >>"$work/dpkg.log" 2>&1; }

if dpkg-query -W -f='${Status}' orvex 2>/dev/null | grep -q '^install ok installed$'; then
  echo "deb: a package named orvex is installed already; not replacing it" >&2
  exit 1
fi

# A packager whose umask lets the group write: the package's folders must
# not take that mode.
(cd "$build" && umask 002 && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(ls "$work"/package/orvex_"$version"_*.deb)
echo "deb: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents.txt"
for file in ./usr/bin/orvex ./usr/share/applications/com.lanterbrook.orvex.desktop \
  ./usr/share/icons/hicolor/32x32/apps/orvex.png ./usr/share/icons/hicolor/128x128/apps/orvex.png \
  ./usr/share/icons/hicolor/256x256/apps/orvex.png ./usr/share/doc/orvex/README.md ./usr/share/doc/orvex/linux.md; do
  check "the package holds $file" grep -qxF "$file" "$work/contents.txt"
done
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $NF}' >"$work/loose-folders.txt"
check "every folder in it is 0755 (none writable by group or others)" test ! -s "$work/loose-folders.txt"
check "it depends on the WebKitGTK library it was built against" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libwebkit2gtk-4\.1-0'"
check "the desktop entry is valid" desktop-file-validate "$root/resources/linux/com.lanterbrook.orvex.desktop"

check "dpkg -i installs it" quietly dpkg -i "$deb"
installed=1
check "its files are where the package says" test -x /usr/bin/orvex

# As the desktop entry starts it: its Exec line, the program found on PATH.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/com.lanterbrook.orvex.desktop)
check "the desktop entry's program is the installed one" \
  bash -c "[[ \$(PATH=/usr/bin:/bin command -v '${exec_line%% *}') == /usr/bin/orvex ]]"
Xvfb -displayfd 5 -screen 0 2560x720x24 -nolisten tcp -noreset 5>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
PATH=/usr/bin:/bin $exec_line --from-package >"$work/orvex.err" 2>&1 &
pids+=($!)
check "the installed shell starts and logs its launched line" \
  wait_for 30 grep -qsE "v$version launched windows --from-package\$" "$log"
check "its kiosk window is up" wait_for 30 bash -c "xdotool search --onlyvisible --name '^Orvex$' >/dev/null"

kill "${pids[-1]}" 2>/dev/null || true
check "dpkg -r removes it" quietly dpkg -r orvex
installed=0
check "the program is gone" test ! -e /usr/bin/orvex

if ((failures)); then
  echo "deb: $failures check(s) failed" >&2
  exit 1
fi
echo "deb: all checks passed"
