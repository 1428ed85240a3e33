#!/usr/bin/env bash
# Instructions per step of the per-pass work under callgrind: each kind of
# work runs 0 and N steps; (Ir(N) - Ir(0)) / N is printed. Needs valgrind and
# a built bench_pass_counts (a release build gives the figures that matter).
# Usage: bench/pass_counts.sh [build dir, default build/release] [N, default 200]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
steps=${2:-200}
driver="$build/bench_pass_counts"
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$driver" "$1" "$2" 2>&1 |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
mapfile -t works < <("$driver" 2>&1 | sed -n 's/^  //p')
printf '%-22s %14s\n' work instructions/step
for work in "${works[@]}"; do
  base=$(instructions "$work" 0)
  total=$(instructions "$work" "$steps")
  printf '%-22s %14d\n' "$work" $(((total - base) / steps))
done
