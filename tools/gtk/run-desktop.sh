#!/usr/bin/env bash
# Starts the real shell on this Linux desktop (needs DISPLAY, an X11 session
# or XWayland) after building it; without a display, or when the GTK and
# WebKitGTK packages cannot be found, it falls back to the simulator
# (scripts/run.sh). Arguments are passed to the shell ("--autostart").
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ -z "${DISPLAY:-}" ]]; then
  echo "run-desktop: no X display: running the simulator instead" >&2
  exec scripts/run.sh
fi
scripts/setup.sh
cmake --preset release >/dev/null
if ! cmake --build --preset release -j "$(nproc)" --target orvex; then
  echo "run-desktop: the Linux shell did not build: running the simulator instead" >&2
  exec scripts/run.sh
fi
exec build/release/orvex "$@"
