#!/usr/bin/env bash
# scripts/release.sh stops before building anything when a release could not
# work: the build's test endpoint or test key, a version that is not three
# numbers, an address that is not https, a missing or mismatched key.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d -t orvex-release-refusals-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

minisign -G -W -f -p "$work/release.pub" -s "$work/release.key" >/dev/null
minisign -G -W -f -p "$work/other.pub" -s "$work/other.key" >/dev/null
test_pubkey=$(sed -n '/^set(ORVEX_UPDATE_PUBKEY$/,/)/p' "$root/cmake/Options.cmake" | grep -o '"[^"]*"' | head -1 | tr -d '"')
base64 -d <<<"$test_pubkey" >"$work/test.pub"
good=(--endpoint https://releases.example.org/orvex/latest.json --key "$work/release.key")

# name | expected error (a fixed part of it) | arguments
cases=(
  "test endpoint|is the build's test value|--version 4.12.0 --endpoint https://127.0.0.1:8443/orvex/latest.json --key $work/release.key"
  "test key|is the build's test key|--version 4.12.0 ${good[*]} --pubkey $work/test.pub"
  "version with a v|must be three decimal numbers|--version v4.12.0 ${good[*]}"
  "pre-release version|must be three decimal numbers|--version 4.12.0-rc.1 ${good[*]}"
  "leading zero|must be three decimal numbers|--version 4.012.0 ${good[*]}"
  "plain http endpoint|must be an https address|--version 4.12.0 --endpoint http://releases.example.org/latest.json --key $work/release.key"
  "plain http download|download address must be https|--version 4.12.0 ${good[*]} --download-url http://releases.example.org/setup.exe"
  "placeholder endpoint without a download address|give the installer's address with --download-url|--version 4.12.0 --endpoint https://releases.example.org/{{target}}/latest.json --key $work/release.key"
  "missing key|no minisign secret key at|--version 4.12.0 --endpoint https://releases.example.org/latest.json --key $work/none.key"
  "no version|are required|${good[*]}"
  "not the SDK folder|is not the WebView2 SDK's build/native folder|--version 4.12.0 ${good[*]} --webview2-sdk $work"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected arguments <<<"$entry"
  code=0
  # shellcheck disable=SC2086  # the arguments are words without spaces
  ORVEX_WEBVIEW2_SDK="" "$root/scripts/release.sh" $arguments --out "$work/out" --build-dir "$work/build" \
    >"$work/out.txt" 2>&1 || code=$?
  if [ "$code" -ne 1 ] || ! grep -qF -- "$expected" "$work/out.txt"; then
    echo "FAIL $name: exit $code, wanted 1 and \"$expected\"" >&2
    sed 's/^/    /' "$work/out.txt" >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
  if [ -e "$work/out" ] || [ -e "$work/build" ]; then
    echo "FAIL $name: it went on to build" >&2
    failures=$((failures + 1))
  fi
done
if ((failures)); then exit 1; fi
