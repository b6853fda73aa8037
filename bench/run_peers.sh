#!/usr/bin/env bash
# Runs peers_bench: the listing, sync, recursive copy (up, and down to the
# local disk beside rclone without and with an fsync of each file) and delete
# rows beside rclone, the AWS CLI and curl. The peers are the distribution's
# packages, installed here (never by the tests).
# MIREL_BENCH_ONLY=cp_down runs the download row alone.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
[ -x /usr/bin/rclone ] || need+=(rclone)
[ -x /usr/bin/aws ] || need+=(awscli)
command -v curl >/dev/null || need+=(curl)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
BUILD_DIR=${BUILD_DIR:-build}
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target mirel-cli zub-fake bench_peers_bench
cd "$BUILD_DIR"
# The AWS CLI picks up a CA bundle from the environment; the fake is plain HTTP.
unset AWS_CA_BUNDLE
exec ./bench_peers_bench "$@"
