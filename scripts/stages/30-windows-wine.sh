#!/usr/bin/env bash
# The Windows build: cross-builds orvex.exe with the WebView2 web view (its
# SDK fetched from NuGet), the stand-in build and the Win32 adapter's tests
# with mingw-w64 (the libraries once, into build/mingw-deps), checks what the
# programs import, then runs them under Wine on an X server with two
# monitors. Bounded to 20 minutes in all.
set -euo pipefail
jobs=${ORVEX_JOBS:-2}
started=$SECONDS
deps=$PWD/build/mingw-deps

# The release command's refusals come before any build.
# (Making a password-protected key takes minisign's scrypt about 15 s.)
timeout 300 tests/release/refusals.sh >/dev/null
echo "windows: release refusals checked after $((SECONDS - started)) s"
# The installer's own defences, with installers around a recording program.
timeout 600 tests/release/installer-wine.sh
echo "windows: installer defences checked after $((SECONDS - started)) s"

timeout 900 tools/win32/build-mingw-deps.sh "$deps"
echo "windows: libraries ready after $((SECONDS - started)) s"

# The Wine run takes orvex.exe through a whole update: this build trusts a key
# made for the run (kept with the build) and asks a loopback server for
# releases. Installer builds set their own endpoint and key.
update_key=$PWD/build/wine-update-key
if [ ! -s "$update_key/orvex.key" ]; then
  mkdir -p "$update_key"
  minisign -G -W -f -p "$update_key/orvex.pub" -s "$update_key/orvex.key" >/dev/null
fi
webview2_sdk=$(timeout 300 tools/win32/fetch-webview2-sdk.sh build/webview2-sdk)
echo "windows: WebView2 SDK ready after $((SECONDS - started)) s"
export ORVEX_MINGW_PREFIX=$deps
endpoint=https://127.0.0.1:8443/files/latest.json
# The version is set again each time: the installer check below leaves this
# build at the newer one.
cmake --preset mingw -DORVEX_VERSION=4.11.13 -DORVEX_BUNDLE_TYPE=nsis \
  -DORVEX_WEBVIEW2=ON -DORVEX_WEBVIEW2_SDK="$webview2_sdk" \
  -DORVEX_UPDATE_PUBKEY="$(base64 -w0 "$update_key/orvex.pub")" -DORVEX_UPDATE_ENDPOINT=$endpoint >/dev/null
timeout 900 cmake --build --preset mingw -j"$jobs"
echo "windows: cross build done after $((SECONDS - started)) s"

# What ships is orvex.exe with WebView2Loader.dll and its licence beside it;
# nothing else may be needed to start it on Windows.
for shipped in WebView2Loader.dll WebView2Loader-LICENSE.txt; do
  [ -s "build/mingw/$shipped" ] || { echo "windows: $shipped is missing beside orvex.exe" >&2; exit 1; }
done
tools/win32/check-imports.sh build/mingw/orvex.exe WebView2Loader.dll
tools/win32/check-imports.sh build/mingw/standin/orvex.exe
# A dwmapi.dll planted beside orvex.exe is never loaded.
timeout 300 tests/win32/planted-dll-wine.sh build/mingw

# Two releases for the installer check, from the same build folder: the
# newer one recompiles only the version's source and resource. Their
# installers carry the stand-in build, which Wine can drive.
releases=$PWD/build/wine-releases
rm -rf "$releases"
for release in old:4.11.13 new:4.12.0; do
  timeout 600 scripts/release.sh --version "${release#*:}" --endpoint $endpoint --key "$update_key/orvex.key" \
    --pubkey "$update_key/orvex.pub" --webview2-sdk "$webview2_sdk" --build-dir build/mingw --standin-webview \
    --out "$releases/${release%%:*}" >/dev/null
done
echo "windows: installers made after $((SECONDS - started)) s"

ORVEX_WINE_UPDATE_KEY=$update_key ORVEX_WINE_RELEASES=$releases timeout 600 tools/win32/wine-tests.sh build/mingw
echo "windows: done in $((SECONDS - started)) s"
