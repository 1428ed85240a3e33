#!/usr/bin/env bash
# A dwmapi.dll planted beside orvex.exe (its folder writable by someone else,
# or a copy run from Downloads) is never loaded: orvex.exe delay-loads the
# system DLLs that are no KnownDLLs and limits their search to System32.
# Wine is told to prefer a DLL it finds over its own (dwmapi=n,b), as Windows
# does. Runs the stand-in build on an X server of its own.
#
# Usage: tests/win32/planted-dll-wine.sh <mingw build folder>
set -euo pipefail
build=$(realpath "${1:?usage: $0 <mingw build folder>}")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/orvex-planted-dll.XXXXXX)
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/folder"
cp "$build/standin/orvex.exe" "$work/folder/orvex.exe"
printf 'LIBRARY dwmapi.dll\nEXPORTS\nDwmExtendFrameIntoClientArea\n' >"$work/dwmapi.def"
x86_64-w64-mingw32-gcc -shared -O1 -o "$work/folder/dwmapi.dll" "$root/tests/win32/planted_dll.c" "$work/dwmapi.def"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;dwmapi=n,b"
wineboot -i >/dev/null 2>&1
wineserver -w
export ORVEX_PLANTED_MARK
ORVEX_PLANTED_MARK=$(winepath -w "$work/planted-dll-was-loaded" 2>/dev/null)
# The shell runs until it is ended; 20 s is long past its start, its first
# placement and its first window frame.
timeout 20 xvfb-run -a -s "-screen 0 1920x1080x24" wine "$work/folder/orvex.exe" >/dev/null 2>&1 || true
if [ -e "$work/planted-dll-was-loaded" ]; then
  echo "planted-dll: FAILED: orvex.exe loaded the dwmapi.dll planted beside it" >&2
  exit 1
fi
echo "planted-dll: the dwmapi.dll beside orvex.exe was not loaded"
