#!/usr/bin/env bash
# Drives `serve` with the official MCP TypeScript SDK client over stdio and
# SSE. The SDK is installed from the lock file (integrity-checked) into a
# cache under the build dir; exit 77 (skipped) only when it cannot be installed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
cache="$build/mcp-sdk-cache"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node or npm not available; skipping" >&2
  exit 77
fi
if [ ! -f "$cache/node_modules/@modelcontextprotocol/sdk/package.json" ] ||
   ! cmp -s "$here/package-lock.json" "$cache/package-lock.json"; then
  rm -rf "$cache" && mkdir -p "$cache"
  cp "$here/package.json" "$here/package-lock.json" "$cache/"
  if ! (cd "$cache" && npm ci --ignore-scripts --no-audit --no-fund >"$cache/npm.log" 2>&1); then
    cat "$cache/npm.log" >&2
    echo "the MCP SDK could not be installed; skipping" >&2
    rm -rf "$cache"
    exit 77
  fi
fi
node "$here/client.mjs" "$cache" "$build/qo-zub-cli" || exit $?
node "$here/client.mjs" "$cache" "$build/qo-filaro-cli" || exit $?
exec node "$here/client.mjs" "$cache" "$build/zub-cli"
