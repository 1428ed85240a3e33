#!/usr/bin/env bash
# Installs everything, builds the shell and runs it.
#
#   scripts/run.sh [--autostart]   on a Linux desktop (DISPLAY set): the real
#                                  shell, GTK 3 + WebKitGTK
#   scripts/run.sh [WORLD.json]    without a display, or with a world file:
#                                  the whole shell on the simulated platform
#                                  (orvex-sim), by default with an Edge
#                                  unplugged and plugged back in
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
if [[ -n "${DISPLAY:-}" && "${1:-}" != *.json ]]; then
  if cmake --build --preset release -j "$(nproc)" --target orvex; then
    exec build/release/orvex "$@"
  fi
  echo "run: the Linux shell did not build: running the simulator instead" >&2
elif [[ "${1:-}" != *.json && -n "${1:-}" ]]; then
  echo "run: no X display for the real shell; running the simulator" >&2
  shift
fi
cmake --build --preset release -j "$(nproc)" --target orvex-sim
world=docs/worlds/edge-unplugged.json
if [[ "${1:-}" == *.json ]]; then world=$1; fi
# The simulator prints the crash log; its files are not needed afterwards.
out=$(mktemp -d -t orvex-run-XXXXXX)
trap 'rm -rf "$out"' EXIT
build/release/orvex-sim "$world" --out "$out"
