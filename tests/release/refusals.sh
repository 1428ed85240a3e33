#!/usr/bin/env bash
# scripts/release.sh stops before building anything when a release could not
# work or must not be made: the build's test endpoint or test key (by key id),
# a loopback endpoint or download address, a download address that does not
# name the installer, a key without a password for a release or a key with
# one for the stand-in build, a version that is not three numbers, an address
# that is not https, a missing or mismatched key.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d -t orvex-release-refusals-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

minisign -G -W -f -p "$work/release.pub" -s "$work/release.key" >/dev/null
minisign -G -W -f -p "$work/other.pub" -s "$work/other.key" >/dev/null
test_pubkey=$(sed -n '/^set(ORVEX_UPDATE_PUBKEY$/,/)/p' "$root/cmake/Options.cmake" | grep -o '"[^"]*"' | head -1 | tr -d '"')
base64 -d <<<"$test_pubkey" >"$work/test.pub"
# The same key under another comment line.
{
  echo "untrusted comment: our release key"
  sed -n 2p "$work/test.pub"
} >"$work/test-renamed.pub"
# A release key, protected by a password (minisign asks for it on a terminal).
python3 - "$work/protected" <<'PY'
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execvp("minisign", ["minisign", "-G", "-p", sys.argv[1] + ".pub", "-s", sys.argv[1] + ".key"])
while True:
    try:
        data = os.read(fd, 1024)
    except OSError:
        break
    if not data:
        break
    if b"assword" in data:
        os.write(fd, b"a test password\n")
os.waitpid(pid, 0)
PY
[ -s "$work/protected.key" ] || { echo "FAIL: minisign made no password-protected key" >&2; exit 1; }
# Only the files the release command looks for.
mkdir -p "$work/sdk/include" "$work/sdk/x64"
touch "$work/sdk/include/WebView2.h" "$work/sdk/x64/WebView2Loader.dll"
sdk=(--webview2-sdk "$work/sdk")
good=(--endpoint https://releases.example.org/orvex/latest.json --key "$work/release.key")

# name | expected error (a fixed part of it) | arguments
cases=(
  "test endpoint|is the build's test value|--version 4.12.0 --endpoint https://127.0.0.1:8443/orvex/latest.json --key $work/release.key"
  "test key|is the build's test key|--version 4.12.0 ${good[*]} --pubkey $work/test.pub"
  "test key with another comment|is the build's test key|--version 4.12.0 ${good[*]} --pubkey $work/test-renamed.pub"
  "localhost endpoint|is a loopback address|--version 4.12.0 --endpoint https://localhost:9443/latest.json --key $work/release.key"
  "other loopback endpoint|is a loopback address|--version 4.12.0 --endpoint https://127.1.2.3/orvex/latest.json --key $work/release.key"
  "IPv6 loopback endpoint|is a loopback address|--version 4.12.0 --endpoint https://[::1]:8443/latest.json --key $work/release.key"
  "loopback download|is a loopback address|--version 4.12.0 ${good[*]} --download-url https://127.0.0.1/Orvex_4.12.0_x64-setup.exe"
  "download of another name|must end in /Orvex_4.12.0_x64-setup.exe|--version 4.12.0 ${good[*]} --download-url https://cdn.example.org/setup.exe"
  "stand-in for a release endpoint|asks only a loopback endpoint|--version 4.12.0 ${good[*]} --standin-webview"
  "stand-in signed with a release key|never signed with a release key|--version 4.12.0 --endpoint https://127.0.0.1:8443/files/latest.json --key $work/protected.key --pubkey $work/protected.pub --standin-webview ${sdk[*]}"
  "release signed with a key without a password|has no password|--version 4.12.0 ${good[*]} ${sdk[*]}"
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
