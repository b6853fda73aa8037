#!/usr/bin/env bash
# Fuzzes the outside text of the drive listing commands (find filters, cat
# ranges and download headers, mkdir -p and crt values, ls options, du values
# and folding, the folder listing reply kept to the folder asked for and its
# manifest rows, the dry-run impact count) under ASan/UBSan (g++: clang here
# has no std::expected) with the targets' own mutation loop
# (tests/fuzz/mutation_loop.hpp), in its own directory, on at most two cores. Not part of the test suite.
#   scripts/fuzz-drive-listing.sh [inputs per reader]   (default 150000)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz}/drive-listing
INPUTS=${1:-150000}
mkdir -p "$DIR/obj" "$DIR/run"
FLAGS=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -ffunction-sections
       -fdata-sections -Isrc -Itests -Itests/fuzz $(pkg-config --cflags fmt))
LIBS=($(pkg-config --libs fmt libcurl libisal) -lssl -lcrypto -Wl,--gc-sections)

CXX=(g++)
command -v ccache >/dev/null && CXX=(ccache g++)
objects() {
  printf '%s\n' "$@" | xargs -P2 -I{} sh -c \
    'dir=$0 src=$1; shift; exec "$@" -c "$src" -o "$dir/obj/$(echo "${src%.cpp}" | tr / _).o"' \
    "$DIR" {} "${CXX[@]}" "${FLAGS[@]}"
  local src
  for src in "$@"; do echo "$DIR/obj/$(echo "${src%.cpp}" | tr / _).o"; done
}

SOURCES=(tests/fuzz/drive_listing_fuzz.cpp src/filaro/handler/listing/find.cpp src/filaro/handler/listing/cat.cpp
  src/filaro/handler/listing/namespace_ops.cpp src/filaro/handler/listing/listing.cpp src/filaro/handler/listing/du.cpp
  src/filaro/handler/entry/plans.cpp src/filaro/handler/shared/target.cpp src/core/support/local_names.cpp
  src/core/support/safe_path.cpp
  src/core/agent/storage_cost.cpp src/core/agent/du_stats.cpp
  src/filaro/domain/records.cpp src/filaro/domain/pipeline.cpp src/filaro/domain/client.cpp
  src/core/support/record.cpp src/core/support/csv_parts.cpp src/core/support/ascii.cpp src/core/support/utf8.cpp
  src/core/support/json_depth.cpp src/core/support/error.cpp src/core/net/http_client.cpp src/filaro/domain/errors.cpp
  src/filaro/domain/sign.cpp src/core/agent/progress.cpp src/core/support/fd_io.cpp src/core/support/crypto.cpp
  src/core/support/quote.cpp src/core/agent/request_tracker.cpp src/core/support/interrupt.cpp
  src/core/support/display_width.cpp src/core/support/xml.cpp src/core/agent/checked_write.cpp
  src/core/support/outside_entries.cpp
  tests/fuzz/drive_listing_stubs.cpp)
mapfile -t objs < <(objects "${SOURCES[@]}")
g++ "${FLAGS[@]}" "${objs[@]}" "${LIBS[@]}" -o "$DIR/drive_listing_fuzz"

# Run from an empty directory; over 2 GiB of memory or an hour is a fault as
# much as a crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:-hard_rss_limit_mb=2048:detect_leaks=1}
cd "$DIR/run"
for reader in filters range names du reply plan; do
  start=$SECONDS
  timeout 3600 ../drive_listing_fuzz "$reader" "$INPUTS"
  echo "  ($(( SECONDS - start )) s)"
done
