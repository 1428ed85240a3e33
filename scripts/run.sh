#!/usr/bin/env bash
# Installs everything, builds the shell and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
echo "run: built. The shell itself is not runnable yet on this platform."
