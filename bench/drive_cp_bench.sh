#!/usr/bin/env bash
# Builds and runs bench_drive_cp_bench (curl is its rival).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --target mirel-cli filaro-fake bench_drive_cp_bench
cd "$BUILD_DIR" && ./bench_drive_cp_bench
