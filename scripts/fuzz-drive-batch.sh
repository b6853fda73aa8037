#!/usr/bin/env bash
# Fuzzes the listed names the drive batches act on (the key and local path of
# a listed file, the remove and sync --delete plans, a listing page, the batch
# and upload checkpoint records) and the core's tree delete over hostile
# paths, under ASan/UBSan (g++: clang here has no std::expected) with the
# shared mutation loop (tests/fuzz/mutation_loop.hpp), in its own directory,
# on at most two cores. Not part of the test suite.
#   scripts/fuzz-drive-batch.sh [inputs per reader]   (default 150000)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz}/drive-batch
INPUTS=${1:-150000}
. scripts/fuzz-common.sh

build drive_batch_fuzz tests/fuzz/drive_batch_fuzz.cpp src/filaro/handler/batch/batch_plan.cpp src/core/batch/tree.cpp \
  src/filaro/handler/batch/batch_driver.cpp src/core/support/safe_path.cpp src/filaro/domain/upload_checkpoint.cpp \
  src/filaro/domain/records.cpp src/core/support/record.cpp src/core/support/xml.cpp src/core/support/error.cpp src/core/support/utf8.cpp \
  src/core/support/ascii.cpp src/core/support/quote.cpp src/filaro/handler/shared/target.cpp \
  src/filaro/handler/listing/find.cpp src/filaro/handler/listing/remote_names.cpp src/core/support/local_names.cpp \
  src/core/batch/report.cpp src/core/batch/phase.cpp src/core/support/interrupt.cpp src/core/support/csv_parts.cpp \
  src/core/support/fd_io.cpp src/core/support/protected_paths.cpp src/core/support/run_files.cpp \
  src/core/net/unreachable.cpp src/core/agent/checked_write.cpp src/core/agent/progress.cpp \
  src/core/support/display_width.cpp src/core/support/outside_entries.cpp

# Run from an empty directory: the target makes its destination folder (with
# links out of it) there.
rm -rf "$DIR/run"
mkdir -p "$DIR/run"
cd "$DIR/run"
for reader in tree join rm sync page checkpoint; do run ../drive_batch_fuzz "$reader" "$INPUTS"; done
