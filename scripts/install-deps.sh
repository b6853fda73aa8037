#!/usr/bin/env bash
# Installs the Debian packages the build and tests need; does nothing when they are present.
set -euo pipefail
pkgs=(
  build-essential g++ cmake ninja-build ccache pkg-config ca-certificates curl
  libcurl4-openssl-dev libssl-dev libisal-dev nlohmann-json3-dev libfmt-dev
  libtomlplusplus-dev libyaml-cpp-dev libpugixml-dev libhowardhinnant-date-dev
  libspdlog-dev libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  zsh fish tmux jq python3
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
