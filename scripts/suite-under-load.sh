#!/usr/bin/env bash
# Runs the whole built suite N times as CI's busy machine would: pinned to
# two cores, with a second full suite running beside it on the same cores.
# Counts the runs in which either suite failed; each failed run's log is kept.
#   scripts/suite-under-load.sh [N] [CORES]     (default 5 runs, cores 0,1)
set -uo pipefail
cd "$(dirname "$0")/.."
n=${1:-5}; cores=${2:-0,1}
build=${BUILD_DIR:-build}
out=${OUT:-/tmp/suite-under-load}
mkdir -p "$out"
failed=0
for i in $(seq 1 "$n"); do
  taskset -c "$cores" ctest --test-dir "$build" -j2 --output-on-failure >"$out/run-$i-a.log" 2>&1 &
  a=$!
  taskset -c "$cores" ctest --test-dir "$build" -j2 --output-on-failure >"$out/run-$i-b.log" 2>&1 &
  b=$!
  ok=1
  wait "$a" || ok=0
  wait "$b" || ok=0
  if [ "$ok" -eq 1 ]; then
    rm -f "$out/run-$i-a.log" "$out/run-$i-b.log"
  else
    failed=$((failed + 1))
    echo "run $i failed: $out/run-$i-[ab].log"
  fi
done
echo "$failed of $n runs failed"
[ "$failed" -eq 0 ]
