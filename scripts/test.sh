#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest. This is the
# CI job, so it builds the Release type (BUILD_TYPE overrides it): failures
# that only show up with full optimisation are found there, in one build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE=${BUILD_TYPE:-Release} scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)"
