#!/usr/bin/env bash
# Builds the program and shows its front door: versions, help in English and
# Chinese, a family root describe and a usage error turned into an envelope.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
BIN=${BUILD_DIR:-build}
"$BIN/mirel-cli" --version
"$BIN/qo-zub-cli" --version
"$BIN/qo-zub-cli" --help | head -n 20
"$BIN/qo-zub-cli" cp --help --language zh | head -n 12
"$BIN/qo-zub-cli" --describe --output json --query 'data.groups[].name'
echo "--- a usage error becomes a validation-error envelope (exit 6):"
set +e
"$BIN/qo-zub-cli" cp ./only-one-path
echo "exit status: $?"
