#!/usr/bin/env bash
# The Windows build from Linux: the mingw libraries (once, into
# build/mingw-deps unless ORVEX_MINGW_PREFIX names them), the WebView2 SDK
# from NuGet, then orvex.exe with the WebView2 web view, the stand-in build,
# test_win32.exe and the test programs in build/mingw, and three installers
# in build/wine-releases:
#   old/, new/   4.11.13 and 4.12.0 carrying the stand-in build (Wine can
#                drive their page), for the installer's update check
#   webview2/    4.12.0 carrying orvex.exe with WebView2, as users get it
# All of them trust a minisign key made for the test runs (kept in
# build/wine-update-key) and ask https://127.0.0.1:8443/files/latest.json for
# updates. The Wine stage runs this; so does the hosted Windows workflow,
# which runs its output on real Windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${ORVEX_JOBS:-2}
started=$SECONDS
deps=${ORVEX_MINGW_PREFIX:-$PWD/build/mingw-deps}

timeout 900 tools/win32/build-mingw-deps.sh "$deps"
echo "windows: libraries ready after $((SECONDS - started)) s"

update_key=$PWD/build/wine-update-key
if [ ! -s "$update_key/orvex.key" ]; then
  mkdir -p "$update_key"
  minisign -G -W -f -p "$update_key/orvex.pub" -s "$update_key/orvex.key" >/dev/null
fi
webview2_sdk=$(timeout 300 tools/win32/fetch-webview2-sdk.sh build/webview2-sdk)
echo "windows: WebView2 SDK ready after $((SECONDS - started)) s"
export ORVEX_MINGW_PREFIX=$deps
endpoint=https://127.0.0.1:8443/files/latest.json
# The version is set again each time: the installers below leave this build
# at the newer one.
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
# The loader is not imported: orvex.exe loads it at run time by its full path.
tools/win32/check-imports.sh build/mingw/orvex.exe
tools/win32/check-imports.sh build/mingw/standin/orvex.exe

# The releases come from the same build folder, configured with the same
# settings as the build above but for the version, keeping its objects: the
# first compiles nothing, the newer one only the version's source and
# resource, and the WebView2 one after it nothing.
releases=$PWD/build/wine-releases
rm -rf "$releases"
for release in old:4.11.13:--standin-webview new:4.12.0:--standin-webview webview2:4.12.0:--test-release; do
  IFS=: read -r name version standin <<<"$release"
  timeout 600 scripts/release.sh --version "$version" --endpoint $endpoint --key "$update_key/orvex.key" \
    --pubkey "$update_key/orvex.pub" --webview2-sdk "$webview2_sdk" --build-dir build/mingw --keep-objects $standin \
    --out "$releases/$name" >/dev/null
done
echo "windows: installers made after $((SECONDS - started)) s"
