#!/usr/bin/env bash
# Makes a Windows release from this Linux machine: orvex.exe cross-built with
# the WebView2 web view for the release's update channel and key, the NSIS
# installer, its minisign signature and the release manifest latest.json.
# See the README's "Releasing" section.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
  cat <<'EOF'
usage: scripts/release.sh --version X.Y.Z --endpoint https://.../latest.json --key <minisign secret key>
         [--pubkey <minisign public key>] [--download-url <installer address>]
         [--notes <text>] [--out <folder>] [--build-dir <folder>]
         [--webview2-sdk <folder>] [--test-release] [--standin-webview]
         [--keep-objects]

  --version       the release's version, three decimal numbers
  --endpoint      where the shell will ask for latest.json (https)
  --key           the minisign secret key that signs the installer
  --pubkey        its public key file (default: recreated from the secret key)
  --download-url  where the installer will be published (default: beside
                  latest.json at the endpoint)
  --notes         the release notes in latest.json (default "Orvex <version>")
  --out           the folder for the artefacts (default build/release-<version>)
  --build-dir     the cross build's folder (default build/release-windows)
  --webview2-sdk  the WebView2 SDK's build/native folder (default:
                  $ORVEX_WEBVIEW2_SDK, else tools/win32/fetch-webview2-sdk.sh
                  fetches it)
  --test-release  a release for the test runs (Wine, the hosted Windows
                  smoke run), never for users: only with a loopback endpoint
                  and a key without a password
  --standin-webview
                  ship the stand-in web view build instead of the WebView2
                  one: for the Wine tests only (a test release)
  --keep-objects  keep what an earlier build in --build-dir compiled: the
                  configuration is still made afresh (no setting comes from
                  its cache), and ninja recompiles every object whose
                  command or inputs differ; all of it when the compilers
                  are not the ones that built it

A release's endpoint and download address are never loopback addresses, and
its key is protected by a password: a key without one is a test key.
EOF
}

die() {
  echo "release: $*" >&2
  exit 1
}

version="" endpoint="" key="" pubkey="" download_url="" notes="" out="" build=""
sdk=${ORVEX_WEBVIEW2_SDK:-}
standin=0
test_release=0
keep_objects=0
while (($#)); do
  case $1 in
    --version | --endpoint | --key | --pubkey | --download-url | --notes | --out | --build-dir | --webview2-sdk)
      (($# >= 2)) || die "$1 needs a value"
      case $1 in
        --version) version=$2 ;;
        --endpoint) endpoint=$2 ;;
        --key) key=$2 ;;
        --pubkey) pubkey=$2 ;;
        --download-url) download_url=$2 ;;
        --notes) notes=$2 ;;
        --out) out=$2 ;;
        --build-dir) build=$2 ;;
        --webview2-sdk) sdk=$2 ;;
      esac
      shift 2
      ;;
    --test-release)
      test_release=1
      shift
      ;;
    --standin-webview)
      standin=1
      test_release=1
      shift
      ;;
    --keep-objects)
      keep_objects=1
      shift
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    *)
      usage >&2
      die "unknown argument: $1"
      ;;
  esac
done

[ -n "$version" ] && [ -n "$endpoint" ] && [ -n "$key" ] || {
  usage >&2
  die "--version, --endpoint and --key are required"
}
[[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]] ||
  die "the version must be three decimal numbers such as 4.12.0, not \"$version\""
[[ $endpoint == https://* ]] || die "the endpoint must be an https address, not \"$endpoint\""

# The host of an https address, without brackets, in lower case.
url_host() {
  local rest=${1#*://}
  rest=${rest%%[/?#]*}
  rest=${rest##*@}
  if [[ $rest == \[* ]]; then
    rest=${rest#[}
    rest=${rest%%]*}
  else
    rest=${rest%%:*}
  fi
  printf '%s' "${rest,,}"
}
# True for a host that is this machine: 127.0.0.0/8, ::1, localhost and its
# subdomains, 0.0.0.0.
is_loopback_host() {
  local host=${1%.}
  [[ $host =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ || $host == ::1 || $host == 0:0:0:0:0:0:0:1 || $host == localhost ||
    $host == *.localhost || $host == 0.0.0.0 || $host == ::ffff:127.* ]]
}
# The key id of a minisign public key file: bytes 2-9 of its key line.
public_key_id() {
  sed -n '2p' "$1" | base64 -d 2>/dev/null | od -An -tx1 -j2 -N8 | tr -d ' \n'
}
# The key derivation of a minisign secret key file: "Sc" when a password
# protects it, nothing when it is stored in the clear.
secret_key_kdf() {
  sed -n '2p' "$1" | base64 -d 2>/dev/null | od -An -c -j2 -N2 | tr -d ' \n'
}

# The build's defaults are test values: a release carrying them could never
# be updated (the test key's secret half was discarded) or would ask a
# loopback address.
option_default() { sed -n "/^set($1\$/,/)/p;/^set($1 /,/)/p" cmake/Options.cmake | grep -o '"[^"]*"' | head -1 | tr -d '"'; }
test_endpoint=$(option_default ORVEX_UPDATE_ENDPOINT)
test_pubkey=$(option_default ORVEX_UPDATE_PUBKEY)
[ -n "$test_endpoint" ] && [ -n "$test_pubkey" ] || die "could not read the test values from cmake/Options.cmake"
[ "$endpoint" != "$test_endpoint" ] ||
  die "the endpoint $endpoint is the build's test value: give the release channel's latest.json address"
if ((test_release)); then
  is_loopback_host "$(url_host "$endpoint")" ||
    die "a test release (and the stand-in build) asks only a loopback endpoint, not $endpoint: it is never for users"
else
  ! is_loopback_host "$(url_host "$endpoint")" ||
    die "the endpoint $endpoint is a loopback address: give the release channel's latest.json address"
fi

[ -f "$key" ] || die "no minisign secret key at $key"
key=$(realpath "$key")
work=$(mktemp -d /tmp/orvex-release.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ -z "$pubkey" ]; then
  echo "release: recreating the public key from $key (minisign asks for its password if it has one)"
  minisign -R -s "$key" -p "$work/release.pub" >/dev/null || die "minisign could not read the secret key $key"
  pubkey=$work/release.pub
fi
[ -f "$pubkey" ] || die "no minisign public key at $pubkey"
pubkey_base64=$(base64 -w0 "$pubkey")
key_id=$(public_key_id "$pubkey")
[ ${#key_id} = 16 ] || die "$pubkey is not a minisign public key"
# The key id, not the file's text: the same key with another comment line
# is still the test key.
[ "$key_id" != "$(base64 -d <<<"$test_pubkey" | public_key_id /dev/stdin)" ] ||
  die "the key is the build's test key: sign releases with the release key"

installer_name="Orvex_${version}_x64-setup.exe"
if [ -z "$download_url" ]; then
  [[ $endpoint != *"{{"* && $endpoint != *"%7B%7B"* ]] ||
    die "the endpoint has placeholders: give the installer's address with --download-url"
  download_url="${endpoint%/*}/$installer_name"
fi
[[ $download_url == https://* ]] || die "the download address must be https, not \"$download_url\""
# The signature names the installer's file, and the shell checks that name
# against the address it downloads from.
download_path=${download_url%%[?#]*}
[ "${download_path##*/}" = "$installer_name" ] ||
  die "the download address must end in /$installer_name (the signature names that file), not \"$download_url\""
if ((!test_release)); then
  ! is_loopback_host "$(url_host "$download_url")" ||
    die "the download address $download_url is a loopback address"
fi
notes=${notes:-"Orvex $version"}
out=$(realpath -m "${out:-build/release-$version}")
build=$(realpath -m "${build:-build/release-windows}")

if [ -n "$sdk" ]; then
  sdk=$(realpath -m "$sdk")
  [ -f "$sdk/include/WebView2.h" ] && [ -f "$sdk/x64/WebView2Loader.dll" ] ||
    die "$sdk is not the WebView2 SDK's build/native folder (include/WebView2.h, x64/WebView2Loader.dll)"
else
  sdk=$(tools/win32/fetch-webview2-sdk.sh) || die "the WebView2 SDK could not be fetched"
fi
# A release key is protected by a password; a test release (the stand-in
# build among them), which no user may ever be offered, is never signed with one.
kdf=$(secret_key_kdf "$key")
if ((test_release)); then
  [ "$kdf" != Sc ] ||
    die "a test release (and the stand-in build) is never signed with a release key (one protected by a password): use a test key"
else
  [ "$kdf" = Sc ] ||
    die "the secret key $key has no password, so it is a test key: sign releases with the release key"
fi
shipped_exe=orvex.exe
targets=(orvex)
if ((standin)); then
  echo "release: the installer carries the stand-in web view build (a test release, not for users)"
  shipped_exe=standin/orvex.exe
  targets+=(orvex-standin)
fi

# --- orvex.exe ---------------------------------------------------------------
export ORVEX_MINGW_PREFIX=${ORVEX_MINGW_PREFIX:-$root/build/mingw-deps}
tools/win32/build-mingw-deps.sh "$ORVEX_MINGW_PREFIX"
settings=(-DORVEX_VERSION="$version" -DORVEX_UPDATE_ENDPOINT="$endpoint" -DORVEX_UPDATE_PUBKEY="$pubkey_base64"
  -DORVEX_BUNDLE_TYPE=nsis -DORVEX_WEBVIEW2=ON -DORVEX_WEBVIEW2_SDK="$sdk")
# Every setting comes from this run, none from an earlier cache: --fresh
# drops the cache and all of CMake's state in the folder, compiled objects
# with it.
configured=0
if ((keep_objects)) && [ -f "$build/CMakeCache.txt" ] && [ -d "$build/CMakeFiles" ]; then
  # The same, by hand, but the objects (CMakeFiles/<target>.dir) and ninja's
  # record of the commands that made them stay: ninja compares those
  # commands and inputs with this configuration's, so only what differs is
  # compiled again.
  previous=$work/previous-cmake-state
  mkdir -p "$previous"
  find "$build/CMakeFiles" -mindepth 1 -maxdepth 1 ! -name '*.dir' -exec mv -t "$previous" {} +
  rm -f "$build/CMakeCache.txt"
  cmake --preset mingw -B "$build" "${settings[@]}" >/dev/null
  # Ninja does not know which compiler made an object: one another
  # compiler made is not kept.
  configured=1
  for detected in "$build"/CMakeFiles/*/CMake*Compiler.cmake; do
    cmp -s "$detected" "$previous/${detected#"$build/CMakeFiles/"}" || configured=0
  done
  ((configured)) || echo "release: the compilers are not the ones that built $build: everything is compiled again"
fi
((configured)) || cmake --preset mingw --fresh -B "$build" "${settings[@]}" >/dev/null
cmake --build "$build" -j"${ORVEX_JOBS:-2}" --target "${targets[@]}"

# The build puts the loader and its licence beside orvex.exe.
payload=$work/payload
mkdir -p "$payload/windows" "$out"
for file in "$shipped_exe" WebView2Loader.dll WebView2Loader-LICENSE.txt; do
  [ -s "$build/$file" ] || die "the build made no $file"
done
cp "$build/$shipped_exe" "$payload/orvex.exe"
cp "$build/WebView2Loader.dll" "$build/WebView2Loader-LICENSE.txt" "$payload/"
cp windows/orvex-bootstrap.ps1 "$payload/windows/"
cp icons/icon.ico "$payload/orvex.ico"

# --- the installer -------------------------------------------------------------
installer=$out/$installer_name
makensis -V2 -DVERSION="$version" -DPAYLOAD="$payload" -DOUTFILE="$installer" \
  -DAPP_USER_MODEL_ID_OUT="$work/app-user-model-id.txt" \
  resources/windows/installer.nsi >"$work/makensis.log" 2>&1 || {
  cat "$work/makensis.log" >&2
  die "makensis failed"
}
# The installer names its shortcuts with the taskbar name it was built with;
# orvex.exe must claim the same one, or the taskbar shows the running shell
# apart from its pinned shortcut. Both come from identity.h: this catches a
# payload built from another tree, or either side no longer taking it from
# there.
app_user_model_id=$(cat "$work/app-user-model-id.txt" 2>/dev/null || true)
[ -n "$app_user_model_id" ] || die "makensis did not say which taskbar name the installer gives its shortcuts"
x86_64-w64-mingw32-strings -a "$payload/orvex.exe" | grep -xF "$app_user_model_id" >/dev/null ||
  die "orvex.exe does not carry the taskbar name $app_user_model_id that the installer gives its shortcuts"

# --- its signature ---------------------------------------------------------------
# The trusted comment is signed too: the updater refuses an installer whose
# signed version is not the version the manifest offers.
printf -v comment 'timestamp:%s\tfile:%s\tversion:%s' "$(date +%s)" "$installer_name" "$version"
rm -f "$installer.minisig"
minisign -S -s "$key" -m "$installer" -x "$installer.minisig" -t "$comment" >/dev/null ||
  die "minisign could not sign $installer"
minisign -V -q -p "$pubkey" -m "$installer" -x "$installer.minisig" ||
  die "the signature does not verify with $pubkey: the public and secret keys are not a pair"

# --- latest.json -------------------------------------------------------------------
signature=$(base64 -w0 "$installer.minisig")
VERSION=$version NOTES=$notes PUB_DATE=$(date -u +%Y-%m-%dT%H:%M:%SZ) URL=$download_url SIGNATURE=$signature \
  node -e '
    const e = process.env;
    const download = { url: e.URL, signature: e.SIGNATURE };
    const manifest = {
      version: e.VERSION,
      notes: e.NOTES,
      pub_date: e.PUB_DATE,
      platforms: { "windows-x86_64-nsis": download, "windows-x86_64": download },
    };
    process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
  ' >"$out/latest.json"
cp "$payload/orvex.exe" "$payload/WebView2Loader.dll" "$payload/WebView2Loader-LICENSE.txt" "$out/"

echo "release: Orvex $version in $out"
(cd "$out" && ls -l)
echo "release: publish $installer_name at $download_url and latest.json at $endpoint"
