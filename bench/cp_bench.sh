#!/usr/bin/env bash
# Builds and runs bench_cp_bench. rclone is a rival here only: it is
# installed by this script when missing, never by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v rclone >/dev/null 2>&1; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y rclone
fi
BUILD_DIR=${BUILD_DIR:-build}
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --target mirel-cli zub-fake bench_cp_bench
cd "$BUILD_DIR" && ./bench_cp_bench
