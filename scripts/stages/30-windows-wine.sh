#!/usr/bin/env bash
# The Windows build: cross-builds orvex.exe and the Win32 adapter's tests with
# mingw-w64 (the libraries once, into build/mingw-deps), then runs them under
# Wine on an X server with two monitors. Bounded to 20 minutes in all.
set -euo pipefail
jobs=${ORVEX_JOBS:-2}
started=$SECONDS
deps=$PWD/build/mingw-deps

timeout 900 tools/win32/build-mingw-deps.sh "$deps"
echo "windows: libraries ready after $((SECONDS - started)) s"

export ORVEX_MINGW_PREFIX=$deps
cmake --preset mingw >/dev/null
timeout 900 cmake --build --preset mingw -j"$jobs"
echo "windows: cross build done after $((SECONDS - started)) s"

timeout 600 tools/win32/wine-tests.sh build/mingw
echo "windows: done in $((SECONDS - started)) s"
