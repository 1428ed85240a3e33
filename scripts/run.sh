#!/usr/bin/env bash
# Installs everything, builds the shell and runs it. On a machine without a
# platform adapter the shell runs on the simulated platform (orvex-sim) with
# a world file: the first argument, or the example of an Edge unplugged and
# plugged back in.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target orvex-sim
world=${1:-docs/worlds/edge-unplugged.json}
out=$(mktemp -d -t orvex-run-XXXXXX)
exec build/release/orvex-sim "$world" --out "$out"
