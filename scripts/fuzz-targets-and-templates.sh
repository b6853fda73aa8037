#!/usr/bin/env bash
# Fuzzes the readers of outside text of the low-level targets and the
# control-plane builder, of the drive's targets and api --request, and the
# checks of the local paths a served call reads and writes, under
# ASan/UBSan (g++: clang here has no std::expected) with the targets' own
# mutation loop (tests/fuzz/mutation_loop.hpp), in its own directory, on at
# most two cores. Not part of the test suite.
#   scripts/fuzz-targets-and-templates.sh [inputs per reader]   (default 150000)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz}/targets-and-templates
INPUTS=${1:-150000}
. scripts/fuzz-common.sh

build target_values_fuzz tests/fuzz/target_values_fuzz.cpp src/zub/cli/target_values.cpp src/zub/cli/zub_uri.cpp \
  src/zub/cli/turbo_args.cpp \
  src/zub/cli/multipart_args.cpp src/zub/cli/record_rows.cpp src/zub/cli/low_level_args.cpp src/cli/parser.cpp \
  src/cli/help.cpp src/core/support/utf8.cpp src/core/support/similarity.cpp
build control_plane_fuzz tests/fuzz/control_plane_fuzz.cpp src/zub/handler/advanced/operation.cpp \
  src/zub/handler/advanced/groups.cpp src/zub/cli/low_level_groups.cpp src/zub/handler/group_front.cpp \
  src/core/agent/command_inputs.cpp src/core/agent/describe.cpp src/core/agent/envelope.cpp src/core/agent/dry_run.cpp \
  src/core/support/error.cpp src/core/net/http_client.cpp src/core/support/json_depth.cpp src/core/support/record.cpp \
  src/core/support/fd_io.cpp src/core/support/utf8.cpp src/core/support/ascii.cpp src/core/support/percent.cpp \
  src/core/support/protected_paths.cpp
build drive_targets_fuzz tests/fuzz/drive_targets_fuzz.cpp src/filaro/handler/shared/target.cpp \
  src/filaro/handler/meta/api.cpp src/core/agent/command_inputs.cpp src/core/support/local_names.cpp \
  src/core/support/safe_path.cpp src/core/support/protected_paths.cpp \
  src/core/support/error.cpp src/core/support/json_depth.cpp src/core/support/fd_io.cpp src/core/support/utf8.cpp

# Run from an empty directory: no text the targets read can name a file there
# (the paths reader makes its own folder of links there and opens nothing
# outside it).
cd "$DIR/run"
for reader in uri ranged kinds; do run ../target_values_fuzz "$reader" "$INPUTS"; done
run ../control_plane_fuzz builder "$INPUTS"
for reader in uri options plans request paths; do run ../drive_targets_fuzz "$reader" "$INPUTS"; done
