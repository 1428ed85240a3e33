#!/usr/bin/env bash
# The release preset as the README's build configures it, every target but
# the tests: an optimised (-O3) build warns where the debug and sanitizer
# builds cannot (GCC's inlining-based overflow and bounds checks), and
# warnings are errors. The shell, its tools and the benchmarks are built, not
# run; the test files, three fifths of the work, are left out: the same tests
# build and run in the debug and sanitizer builds.
# scripts/test.sh runs it at the lowest priority beside the desktop and Wine
# stages, which mostly wait. About 8 CPU-minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${ORVEX_JOBS:-2}
started=$SECONDS
cmake --preset release -DORVEX_BUILD_TESTS=OFF >/dev/null
timeout 1500 cmake --build --preset release -j "$jobs"
echo "release-build: every target but the tests built in $((SECONDS - started)) s"
