#!/usr/bin/env bash
# Fuzzes the listed names the drive batches act on (the key and local path of
# a listed file, the remove and sync --delete plans, a listing page, the batch
# and upload checkpoint records) under ASan/UBSan (g++: clang here has no
# std::expected) with the shared mutation loop (tests/fuzz/mutation_loop.hpp),
# in its own directory, on at most two cores. Not part of the test suite.
#   scripts/fuzz-drive-batch.sh [inputs per reader]   (default 150000)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz-drive-batch}
INPUTS=${1:-150000}
mkdir -p "$DIR/obj" "$DIR/run"
FLAGS=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -ffunction-sections
       -fdata-sections -Isrc -Itests/fuzz $(pkg-config --cflags fmt))
LIBS=($(pkg-config --libs fmt) -Wl,--gc-sections)

CXX=(g++)
command -v ccache >/dev/null && CXX=(ccache g++)
objects() {
  local src
  printf '%s\n' "$@" | xargs -P2 -I{} sh -c \
    'dir=$0 src=$1; shift; exec "$@" -c "$src" -o "$dir/obj/$(echo "${src%.cpp}" | tr / _).o"' \
    "$DIR" {} "${CXX[@]}" "${FLAGS[@]}"
  for src in "$@"; do echo "$DIR/obj/$(echo "${src%.cpp}" | tr / _).o"; done
}

build() {
  local name=$1
  shift
  mapfile -t objs < <(objects "$@")
  g++ "${FLAGS[@]}" "${objs[@]}" "${LIBS[@]}" -o "$DIR/$name"
}

build drive_batch_fuzz tests/fuzz/drive_batch_fuzz.cpp src/filaro/handler/batch_plan.cpp \
  src/filaro/handler/batch_driver.cpp src/core/support/safe_path.cpp src/filaro/domain/upload_checkpoint.cpp \
  src/filaro/domain/records.cpp src/core/support/record.cpp src/core/agent/error.cpp src/core/support/utf8.cpp \
  src/core/support/ascii.cpp src/core/support/quote.cpp src/filaro/handler/target.cpp src/filaro/handler/find.cpp

# Run from an empty directory: the target makes its destination folder (with
# links out of it) there. A run over 2 GiB of memory or an hour is a fault as
# much as a crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:-hard_rss_limit_mb=2048:detect_leaks=1}
rm -rf "$DIR/run"
mkdir -p "$DIR/run"
cd "$DIR/run"
run() {
  local start=$SECONDS
  timeout 3600 "$@"
  echo "  ($(( SECONDS - start )) s)"
}
for reader in join rm sync page checkpoint; do run ../drive_batch_fuzz "$reader" "$INPUTS"; done
