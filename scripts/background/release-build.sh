#!/usr/bin/env bash
# The release preset, every target, as the README's build configures it: an
# optimised (-O3) build warns where the debug and sanitizer builds cannot
# (GCC's inlining-based overflow and bounds checks), and warnings are errors.
# Built, not run: the same tests run in the debug and sanitizer builds.
# scripts/test.sh runs it at the lowest priority beside the desktop and Wine
# stages, which mostly wait.
# About 21 CPU-minutes (some 10 minutes on 2 cores), three fifths of it the
# unit-test files.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${ORVEX_JOBS:-2}
started=$SECONDS
cmake --preset release >/dev/null
timeout 1500 cmake --build --preset release -j "$jobs"
echo "release-build: every target built in $((SECONDS - started)) s"
