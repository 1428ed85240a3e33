#!/usr/bin/env bash
# The Windows build: cross-builds orvex.exe with the WebView2 web view (its
# SDK fetched from NuGet), the stand-in build, the Win32 adapter's tests and
# the installers with mingw-w64 (tools/win32/cross-build.sh, the same build
# the hosted Windows workflow runs), then runs them under Wine on an X server
# with two monitors. Bounded to 20 minutes in all.
set -euo pipefail
started=$SECONDS

# The release command's refusals come before any build.
# (Making a password-protected key takes minisign's scrypt about 15 s.)
timeout 300 tests/release/refusals.sh >/dev/null
echo "windows: release refusals checked after $((SECONDS - started)) s"
# The installer's own defences, with installers around a recording program:
# they mostly wait on Wine, so they run beside the cross build, which keeps
# both cores busy, and are waited for before anything else runs under Wine.
mkdir -p build
defences_log=build/installer-wine.log
timeout 600 tests/release/installer-wine.sh >"$defences_log" 2>&1 &
defences=$!
trap 'kill "$defences" 2>/dev/null || true' EXIT

tools/win32/cross-build.sh

defences_status=0
wait "$defences" || defences_status=$?
trap - EXIT
cat "$defences_log"
if ((defences_status != 0)); then
  echo "windows: the installer defences failed (exit status $defences_status; log in $defences_log)" >&2
  exit 1
fi
echo "windows: installer defences checked after $((SECONDS - started)) s"

# A dwmapi.dll planted beside orvex.exe is never loaded.
timeout 300 tests/win32/planted-dll-wine.sh build/mingw

ORVEX_WINE_UPDATE_KEY=$PWD/build/wine-update-key ORVEX_WINE_RELEASES=$PWD/build/wine-releases \
  timeout 600 tools/win32/wine-tests.sh build/mingw
echo "windows: done in $((SECONDS - started)) s"
