#!/usr/bin/env bash
# Fuzzes the outside text the batch commands read (restore --manifest lists,
# report ".parts" lists, ListObjects replies decoded to a page, listing
# times, the pages of objects, versions and uploads kept to the prefix asked
# for) and the targets cp, mv and sync are typed with, under ASan/UBSan (g++
# with the target's mutation loop; libFuzzer when built with
# -DMIREL_LIBFUZZER), in its own directory. Not part of the test suite.
#   scripts/fuzz-batch-readers.sh [seconds per reader]   (default 90)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz}/batch-readers
SECONDS_TO_RUN=${1:-90}
mkdir -p "$DIR"
# Only the readers are wanted from these files: unused sections (and what
# they would call) are dropped at link time.
g++ -std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined \
  -ffunction-sections -fdata-sections -Isrc \
  tests/fuzz/batch_readers_fuzz.cpp src/zub/handler/batch/restore.cpp src/zub/handler/transfer/report.cpp \
  src/zub/handler/listing/listing.cpp src/zub/handler/listing/targets.cpp src/zub/handler/listing/location.cpp \
  src/zub/cli/zub_uri.cpp src/zub/client/raw_response.cpp \
  src/core/support/error.cpp src/core/support/utf8.cpp src/core/support/ascii.cpp src/core/support/xml.cpp \
  src/core/support/csv_parts.cpp src/core/support/fd_io.cpp src/core/support/json_depth.cpp \
  src/core/support/crypto.cpp src/core/batch/report.cpp src/core/support/outside_entries.cpp \
  $(pkg-config --cflags --libs fmt libcrypto libisal) -Wl,--gc-sections -o "$DIR/batch_readers_fuzz"
# Run from an empty directory: no text a reader gets can name a file there.
mkdir -p "$DIR/run-batch-readers"
cd "$DIR/run-batch-readers"
for reader in manifest ledger page times endpoints prefix; do
  ../batch_readers_fuzz "$reader" "$SECONDS_TO_RUN"
done
