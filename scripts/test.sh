#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the debug preset and
# runs every test with CTest, then builds and runs the ASan+UBSan build (all
# unit tests) and the TSan build (threaded tests), then every extra stage in
# scripts/stages/ in name order (platform adapters, fuzzing). --quick skips the
# sanitizer builds and the extra stages.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n== %s [%s]\n' "$1" "$(date -u +%H:%M:%S)"; }
jobs=$(nproc)

stage "setup"
scripts/setup.sh

stage "build (debug)"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"

stage "tests (debug)"
ctest --preset debug -j "$jobs"

if [[ "${1:-}" != "--quick" ]]; then
  stage "build (asan)"
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
  stage "tests (asan)"
  ctest --preset asan -j "$jobs"

  stage "build (tsan)"
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs"
  stage "tests (tsan)"
  ctest --preset tsan -j "$jobs"

  # Each extra stage is a script of its own so that an area owns its stage;
  # it may install packages through scripts/setup.sh's lists and must bound
  # its own running time.
  for extra in scripts/stages/*.sh; do
    [[ -e "$extra" ]] || continue
    stage "$(basename "$extra" .sh)"
    ORVEX_JOBS="$jobs" bash "$extra"
  done
fi
stage "done"
