#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets with clang under ASan+UBSan, replays
# every seed and kept crash (fuzz/regressions), then runs each target from its
# seeds for a bounded time, two at a time. A finding fails the stage; its
# input is copied to fuzz/regressions/<target>/ to be committed with the fix.
# Cost on 2 cores: the build from scratch under a minute (only the files of
# the core, the simulated platform and the POSIX pieces that the targets link,
# see cmake/areas/fuzz.cmake, and eight small targets; 85 CPU-seconds), the
# replays 6 s, the fuzzing 8 targets x ORVEX_FUZZ_SECONDS (20) / 2 = 80 s.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${ORVEX_FUZZ_SECONDS:-20}
jobs=${ORVEX_JOBS:-2}
build=build/fuzz
targets=(url prefs release_manifest minisign query_param task_query launch_payload navigation)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_FLAGS="-O1 -g" -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DORVEX_FUZZ=ON -DORVEX_SANITIZE=address -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

echo "fuzz: replaying seeds and kept crashes"
ctest --test-dir "$build" -j "$jobs" --output-on-failure -R '^fuzz\.'

run_one() {
  local name=$1 seconds=$2 build=$3
  local work="$build/work/$name" findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  if "$build/fuzz_$name" "$work" "fuzz/corpus/$name" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" \
       >"$build/work/$name.log" 2>&1; then
    echo "fuzz: $name $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/work/$name.log" | grep -o '[0-9]*$') runs, no finding"
    return 0
  fi
  echo "fuzz: $name FOUND A FAULT"
  tail -n 40 "$build/work/$name.log"
  mkdir -p "fuzz/regressions/$name"
  for artifact in "$findings"/*; do
    [[ -f "$artifact" ]] || continue
    cp "$artifact" "fuzz/regressions/$name/"
    echo "fuzz: kept as fuzz/regressions/$name/$(basename "$artifact"):"
    od -A x -t x1z -v "$artifact" | head -n 20
  done
  return 1
}
export -f run_one

echo "fuzz: ${seconds} s per target"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"
