#!/usr/bin/env bash
# Runs one test binary's filter N times in a row and counts the runs that
# failed, so that a fault that shows one run in four is seen cheaply.
#   scripts/repeat-test.sh N BINARY [FILTER]    e.g.
#   scripts/repeat-test.sh 20 build/e2e_tests 'HostileNamesE2E.*'
# LOAD=K keeps K busy loops running beside the runs (a busy machine).
# Each failed run's output is kept in $OUT (default /tmp/repeat-test).
set -uo pipefail
n=${1:?runs}; bin=${2:?test binary}; filter=${3:-*}
out=${OUT:-/tmp/repeat-test}
mkdir -p "$out"
load_pids=()
for _ in $(seq 1 "${LOAD:-0}"); do
  (while :; do :; done) &
  load_pids+=($!)
done
trap '[ ${#load_pids[@]} -eq 0 ] || kill "${load_pids[@]}" 2>/dev/null' EXIT
failed=0
for i in $(seq 1 "$n"); do
  if "$bin" --gtest_filter="$filter" >"$out/run-$i.log" 2>&1; then
    rm -f "$out/run-$i.log"
  else
    failed=$((failed + 1))
    echo "run $i failed: $out/run-$i.log"
  fi
done
echo "$failed of $n runs failed"
[ "$failed" -eq 0 ]
