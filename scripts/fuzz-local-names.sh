#!/usr/bin/env bash
# Fuzzes how local names become remote names on every upload road (the names
# are outside input: any bytes a file system allows) under ASan/UBSan with
# the targets' own mutation loop, in its own directory. Not part of the test
# suite.
#   scripts/fuzz-local-names.sh [inputs]   (default 300000)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz}/local-names
INPUTS=${1:-300000}
. scripts/fuzz-common.sh

build local_names_fuzz tests/fuzz/local_names_fuzz.cpp src/core/support/local_names.cpp src/core/support/utf8.cpp \
  src/core/support/safe_path.cpp \
  src/core/support/error.cpp

cd "$DIR/run"
run ../local_names_fuzz names "$INPUTS"
