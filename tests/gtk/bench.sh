#!/usr/bin/env bash
# The Linux shell's cost against a bare WebKitGTK window on the same page at
# the same size: start to first paint, and idle CPU and memory on the waiting
# splash and on the dashboard (tests/gtk/bench.py says how).
#
#   tests/gtk/bench.sh BUILD_DIR [--seconds N] [--rounds N] [--split-rounds N]
#                     [--rest-seconds N] [--rest-rounds N] [--before BUILD_DIR] [--only-dashboard]
#   tests/gtk/bench.sh BUILD_DIR --display-changes ROUNDS   (display change to kiosk placed)
set -euo pipefail
exec python3 "$(dirname "$0")/bench.py" "$@"
