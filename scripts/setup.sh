#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine: the Debian
# packages listed in tools/deps/*.apt and the npm packages of package.json.
# Safe to run again: it installs only what is missing.
#
# --builds: only the lists the builds need (configuring included), leaving out
# those marked "#@ not-needed-to-build" (Chromium, Wine, the cross compiler,
# the X servers, clang for fuzzing). scripts/test.sh installs those while it
# compiles: downloading and unpacking them takes minutes on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."

lists=(tools/deps/*.apt)
if [[ "${1:-}" == "--builds" ]]; then
  mapfile -t lists < <(grep -L '^#@ not-needed-to-build' tools/deps/*.apt)
elif [[ -n "${1:-}" ]]; then
  echo "usage: $0 [--builds]" >&2
  exit 2
fi
mapfile -t packages < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done
# Debian's npm conflicts with a nodejs from Node's own repository, which
# already carries npm; ask for it only when there is no npm at all.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    echo "setup: installing npm packages"
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
echo "setup: done"
