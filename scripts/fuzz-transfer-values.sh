#!/usr/bin/env bash
# Fuzzes the transfer parsers of outside text (size strings, numbers, --meta,
# checkpoint files) under ASan/UBSan (g++ with a mutation loop; libFuzzer when built with -DMIREL_LIBFUZZER), in its own
# directory. Not part of the test suite.
#   scripts/fuzz-transfer-values.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz}/transfer-values
SECONDS_TO_RUN=${1:-60}
mkdir -p "$DIR"
# g++ (the compiler that knows std::expected here) with ASan/UBSan and the
# target's own mutation loop.
g++ -std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -Isrc \
  tests/fuzz/transfer_values_fuzz.cpp src/zub/handler/transfer/values.cpp src/zub/handler/transfer/checkpoint.cpp \
  src/core/support/siphash.cpp src/core/support/error.cpp src/core/support/record.cpp \
  src/core/support/utf8.cpp src/core/support/fd_io.cpp src/core/support/ascii.cpp src/core/support/xml.cpp src/core/support/quote.cpp \
  src/core/agent/command_inputs.cpp src/core/support/protected_paths.cpp src/core/support/private_file.cpp \
  src/core/support/json_depth.cpp src/core/support/local_files.cpp src/core/support/safe_path.cpp \
  src/core/support/crypto.cpp src/core/support/run_files.cpp \
  $(pkg-config --cflags --libs fmt libcrypto libisal) -o "$DIR/transfer_values_fuzz"
"$DIR/transfer_values_fuzz" "$SECONDS_TO_RUN"
