#!/usr/bin/env bash
# The Windows build: cross-builds orvex.exe with the WebView2 web view (its
# SDK fetched from NuGet), the stand-in build, the Win32 adapter's tests and
# the installers with mingw-w64 (tools/win32/cross-build.sh, the same build
# the hosted Windows workflow runs), then runs them under Wine on an X server
# with two monitors. Bounded to 20 minutes in all.
set -euo pipefail
started=$SECONDS

# The release command's refusals come before any build.
timeout 120 tests/release/refusals.sh >/dev/null
echo "windows: release refusals checked after $((SECONDS - started)) s"

tools/win32/cross-build.sh

ORVEX_WINE_UPDATE_KEY=$PWD/build/wine-update-key ORVEX_WINE_RELEASES=$PWD/build/wine-releases \
  timeout 600 tools/win32/wine-tests.sh build/mingw
echo "windows: done in $((SECONDS - started)) s"
