#!/usr/bin/env bash
# Builds the program and runs the main job against the local loopback services.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
BIN=${BUILD_DIR:-build}
"$BIN/mirel-cli" --version
"$BIN/qo-zub-cli" --version
