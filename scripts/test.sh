#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the debug preset and
# runs every test with CTest, then builds and runs the ASan+UBSan build (all
# unit tests) and the TSan build (threaded tests), then every extra stage in
# scripts/stages/ in name order (platform adapters, fuzzing). --quick skips the
# sanitizer builds, the extra stages and the release build that runs beside them.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n== %s [%s]\n' "$1" "$(date -u +%H:%M:%S)"; }
jobs=$(nproc)

stage "setup"
mkdir -p build
scripts/setup.sh --builds
# What only running needs (Chromium for the page tests, Wine, the cross
# compiler, the X servers, clang) downloads and unpacks while the debug build
# compiles; the tests wait for it.
stage "setup of the rest (in the background, log in build/setup-rest.log)"
scripts/setup.sh >build/setup-rest.log 2>&1 &
setup_rest=$!

stage "build (debug)"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"

stage "setup of the rest (waiting for it)"
if ! wait "$setup_rest"; then
  tail -n 40 build/setup-rest.log
  echo "setup: the packages for running could not be installed (log in build/setup-rest.log)" >&2
  exit 1
fi

stage "tests (debug)"
ctest --preset debug -j "$jobs" -LE page
# The page tests spend their time waiting (Chromium's virtual time, loopback
# servers), not on the CPU: twice as many run side by side.
stage "page tests (debug)"
ctest --preset debug -j $((jobs * 2)) -L page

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
  # The release build (every target, built, not run) is CPU work, while the
  # desktop and Wine stages mostly wait on X servers, browsers and Wine: it
  # runs beside them at the lowest priority and is waited for at the end.
  stage "release-build (in the background, log in build/release-build.log)"
  mkdir -p build
  # setsid gives it a session of its own, and with it a scheduling group of
  # its own where the kernel groups by session (autogroup): nice then ranks it
  # only within that group, and the group took an equal share of the cores
  # from the stages. The group's own nice value puts it behind them.
  ORVEX_JOBS="$jobs" setsid bash -c '
    if [[ -w /proc/self/autogroup ]]; then echo 19 >/proc/self/autogroup; fi
    exec nice -n 19 bash scripts/background/release-build.sh' >build/release-build.log 2>&1 &
  release_build=$!
  # A failing stage ends the run: the build goes with it.
  trap 'kill -- "-$release_build" 2>/dev/null || true' EXIT

  for extra in scripts/stages/*.sh; do
    [[ -e "$extra" ]] || continue
    stage "$(basename "$extra" .sh)"
    ORVEX_JOBS="$jobs" bash "$extra"
  done

  stage "release-build (waiting for it)"
  if ! wait "$release_build"; then
    tail -n 40 build/release-build.log
    echo "release-build: failed (whole log in build/release-build.log)" >&2
    exit 1
  fi
  trap - EXIT
  tail -n 1 build/release-build.log
fi
stage "done"
